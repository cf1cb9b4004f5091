/*
 * Sums up a voice's rhythm in a short button text and opens the panel that edits it. Each edit in
 * the panel comes back through a callback, which first renews the text from the voice and then
 * passes the news on to the row.
 */
#include "ui/voices/RhythmButton.h"

#include "ui/voices/RhythmPanel.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

RhythmButton::RhythmButton (VoiceParameters& v, VoiceEditorHost& h, juce::Colour a, int index)
    : voice (v), host (h), accent (a), voiceIndex (index)
{
    button.setTooltip ("Rhythm: swing, Euclidean gate, ratchets and play direction");
    button.onClick = [this] { openPanel(); };
    addAndMakeVisible (button);
    showRhythm();
}

juce::String RhythmButton::describe (const VoiceRhythm& rhythm)
{
    juce::StringArray parts;

    if (rhythm.swing > VoiceRhythm::kStraight)
        parts.add (juce::String (juce::roundToInt (rhythm.swing * 100.0f)) + "%");
    if (rhythm.isEuclidean())
        parts.add ("E" + juce::String (rhythm.euclidHits.load()));
    // The count appears only while the probability is above zero: a count of 4 at 0 % adds
    // nothing.
    if (rhythm.ratchetProbability > 0.0f)
        parts.add ("x" + juce::String (rhythm.ratchetCount.load()));

    // Forward (0) has no text of its own, and the test below keeps any value outside the table
    // from being used as an index.
    static const char* const kDirections[] = { "", "rev", "pend", "rnd" };
    const int direction = rhythm.direction;
    if (direction > 0 && direction < 4)
        parts.add (kDirections[direction]);

    return parts.isEmpty() ? juce::String ("straight") : parts.joinIntoString (" ");
}

void RhythmButton::showRhythm()
{
    const auto text = describe (voice.rhythm);
    button.setButtonText (text);
    // The colour is chosen by the text, so it cannot disagree with what describe() found.
    button.setColour (juce::TextButton::textColourOffId, text == "straight" ? Palette::textSecondary : accent);
}

void RhythmButton::openPanel()
{
    auto panel = std::make_unique<RhythmPanel> (voice, accent, host.getMidiLearn(), voiceIndex);
    // The panel is owned by the host's box, so the button can be gone when an edit arrives.
    panel->onRhythmEdited = [safeThis = juce::Component::SafePointer<RhythmButton> (this)]
    {
        if (safeThis == nullptr)
            return;
        safeThis->showRhythm();
        if (safeThis->onRhythmEdited)
            safeThis->onRhythmEdited();
    };
    host.showPanel (std::move (panel), button.getScreenBounds());
}

void RhythmButton::resized() { button.setBounds (getLocalBounds()); }
