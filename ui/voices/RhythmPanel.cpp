/*
 * Edits a voice's rhythm with controls that write straight into the voice record. Each control's
 * handler stores its value first and then calls edited(), so whoever listens already reads the new
 * rhythm. The other way round, showVoice() loads all controls from the record without
 * notifications, so showing a value does not write it back. It runs at construction, when the gate
 * mode is switched and when a learned controller moves something.
 */
#include "ui/voices/RhythmPanel.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
void styleLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (KestrineDesign::makeFont (13.0f));
    label.setColour (juce::Label::textColourId, Palette::textSecondary);
    label.setJustificationType (justification);
}

void styleNumber (juce::Slider& slider, double min, double max, juce::Colour accent)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, 22);
    slider.setRange (min, max, 1.0);
    slider.setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::getOutline());
    slider.setColour (juce::Slider::thumbColourId, accent);
}

/** A horizontal slider showing a percentage of 0..1 values. */
void stylePercent (juce::Slider& slider, double min, double max, juce::Colour accent)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 48, 22);
    slider.setRange (min, max, 0.01);
    // The slider holds the fraction and only its text is a percentage: 0.66 reads "66 %".
    slider.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    // The inverse of the text above: everything but digits and the point is dropped, so "66 %",
    // "66%" and "66" all become 66 / 100 = 0.66.
    slider.valueFromTextFunction = [] (const juce::String& text)
    { return text.retainCharacters ("0123456789.").getDoubleValue() / 100.0; };
    slider.setColour (juce::Slider::thumbColourId, accent);
    slider.setColour (juce::Slider::trackColourId, Palette::panel);
    slider.setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::getOutline());
    // The text box was filled before the two functions above were set. A slider whose value then
    // stays as it is, such as a probability of 0, would not renew its text by itself.
    slider.updateText();
}
} // namespace

RhythmPanel::RhythmPanel (VoiceParameters& v, juce::Colour a, MidiLearnHost* learnHost, int voiceIndex)
    : voice (v), accent (a), learnable (learnHost, voiceIndex)
{
    styleLabel (swingLabel, "swing", juce::Justification::centredLeft);
    stylePercent (swing, VoiceRhythm::kStraight, VoiceRhythm::kMaxSwing, accent);
    swing.setTooltip ("Every second step of the voice comes later: 50 % is straight, 66 % a triplet shuffle");
    swing.onValueChange = [this]
    {
        voice.rhythm.swing = (float) swing.getValue();
        edited();
    };

    styleLabel (gateLabel, "gate", juce::Justification::centredLeft);
    euclidean.setColour (juce::ToggleButton::textColourId, Palette::textPrimary);
    euclidean.setColour (juce::ToggleButton::tickColourId, accent);
    euclidean.setTooltip ("Off: each step sounds as its gate was drawn. On: only the Euclidean hits sound "
                          "(where their gate is on), spread as evenly as possible over the pattern");
    euclidean.onClick = [this]
    {
        voice.rhythm.gateMode = euclidean.getToggleState() ? VoiceRhythm::euclideanGate : VoiceRhythm::probabilityGate;
        // Hits and rotation are usable only in Euclidean mode, so their enabled state has to
        // follow the switch.
        showVoice();
        edited();
    };
    styleLabel (hitsLabel, "hits", juce::Justification::centredRight);
    // This range is a first one for the longest pattern; showVoice() narrows it to the voice's own
    // length.
    styleNumber (hits, 0, kPatternSteps, accent);
    hits.onValueChange = [this]
    {
        voice.rhythm.euclidHits = (int) hits.getValue();
        edited();
    };
    styleLabel (rotationLabel, "rotate", juce::Justification::centredRight);
    styleNumber (rotation, 0, kPatternSteps - 1, accent);
    rotation.onValueChange = [this]
    {
        voice.rhythm.euclidRotation = (int) rotation.getValue();
        edited();
    };

    styleLabel (ratchetLabel, "ratchets", juce::Justification::centredLeft);
    stylePercent (ratchetProbability, 0.0, 1.0, accent);
    ratchetProbability.setTooltip ("The chance that a sounding step repeats its note within its length");
    ratchetProbability.onValueChange = [this]
    {
        voice.rhythm.ratchetProbability = (float) ratchetProbability.getValue();
        edited();
    };
    styleLabel (countLabel, "x", juce::Justification::centredRight);
    styleNumber (ratchetCount, VoiceRhythm::kMinRatchetCount, VoiceRhythm::kMaxRatchetCount, accent);
    ratchetCount.onValueChange = [this]
    {
        voice.rhythm.ratchetCount = (int) ratchetCount.getValue();
        edited();
    };
    styleLabel (decayLabel, "decay", juce::Justification::centredRight);
    stylePercent (decay, 0.0, VoiceRhythm::kMaxRatchetDecay, accent);
    decay.setTooltip ("How much softer each repeat is than the one before it");
    decay.onValueChange = [this]
    {
        voice.rhythm.ratchetDecay = (float) decay.getValue();
        edited();
    };

    styleLabel (directionLabel, "direction", juce::Justification::centredLeft);
    direction.addItemList ({ "forward", "reverse", "pendulum", "random" }, 1);
    direction.onChange = [this]
    {
        // Menu ids start at 1, since 0 stands for "nothing selected", while the stored direction
        // starts at 0: "pendulum" has id 3 and is stored as 2.
        voice.rhythm.direction = direction.getSelectedId() - 1;
        edited();
    };

    for (juce::Component* part : std::initializer_list<juce::Component*> {
             &swingLabel, &swing, &gateLabel, &euclidean, &hitsLabel, &hits, &rotationLabel, &rotation, &ratchetLabel,
             &ratchetProbability, &countLabel, &ratchetCount, &decayLabel, &decay, &directionLabel, &direction })
        addAndMakeVisible (part);

    // Each control follows a learned controller too; showing one shows them all.
    const auto show = [this] { showVoice(); };
    // The names given here are those of the rhythm record's fields.
    learnable.add (swing, "swing", show);
    learnable.add (euclidean, "gateMode", show);
    learnable.add (hits, "euclidHits", show);
    learnable.add (rotation, "euclidRotation", show);
    learnable.add (ratchetProbability, "ratchetProbability", show);
    learnable.add (ratchetCount, "ratchetCount", show);
    learnable.add (decay, "ratchetDecay", show);
    learnable.add (direction, "direction", show);

    // The handlers are already in place here, which is harmless because showVoice() sets every
    // value silently.
    showVoice();
    // Four lines with three gaps between them: 16 + 112 + 12 = 140 pixels high.
    setSize (kWidth, 2 * kMargin + 4 * kLineHeight + 3 * (kMargin / 2));
}

// Copies the record into the controls, pulling stored values into what the pattern allows. Only
// the display is limited: with a length of 8, stored hits of 12 show as 8, and the record keeps 12
// until the user changes the control.
void RhythmPanel::showVoice()
{
    const auto& rhythm = voice.rhythm;
    // At least 1, so that the ranges and limits below are never empty or reversed.
    const int length = juce::jlimit (1, kPatternSteps, voice.sequenceLength.load());

    swing.setValue (rhythm.swing.load(), juce::dontSendNotification);
    euclidean.setToggleState (rhythm.isEuclidean(), juce::dontSendNotification);
    // The range goes before the value, because a slider clamps what it is given to its current
    // range. After a pattern grew from 8 to 16 steps, 12 hits would otherwise be cut to 8.
    hits.setRange (0, length, 1.0);
    hits.setValue (juce::jlimit (0, length, rhythm.euclidHits.load()), juce::dontSendNotification);
    // A slider needs a range wider than nothing, so a pattern of one step gets 0..1 here. The
    // value is still held at 0 and the control disabled below, as one step cannot be rotated.
    rotation.setRange (0, juce::jmax (1, length - 1), 1.0);
    rotation.setValue (juce::jlimit (0, length - 1, rhythm.euclidRotation.load()), juce::dontSendNotification);
    hits.setEnabled (rhythm.isEuclidean());
    rotation.setEnabled (rhythm.isEuclidean() && length > 1);
    ratchetProbability.setValue (rhythm.ratchetProbability.load(), juce::dontSendNotification);
    ratchetCount.setValue (rhythm.ratchetCount.load(), juce::dontSendNotification);
    decay.setValue (rhythm.ratchetDecay.load(), juce::dontSendNotification);
    // A stored value outside 0..3 shows as the nearest entry; the + 1 turns the direction into its
    // menu id.
    direction.setSelectedId (juce::jlimit (0, 3, rhythm.direction.load()) + 1, juce::dontSendNotification);
}

void RhythmPanel::edited()
{
    if (onRhythmEdited)
        onRhythmEdited();
}

void RhythmPanel::paint (juce::Graphics& g) { g.fillAll (Palette::background); }

void RhythmPanel::resized()
{
    auto area = getLocalBounds().reduced (kMargin);
    constexpr int kCaption = 70;

    // Cuts the next line off the top of the area, which it holds by reference, so the calls have
    // to come in the order of the lines. After the fourth line no height is left, and the gap
    // taken then is empty.
    auto line = [&area]
    {
        auto row = area.removeFromTop (kLineHeight).reduced (0, 2);
        area.removeFromTop (kMargin / 2);
        return row;
    };

    auto row = line();
    swingLabel.setBounds (row.removeFromLeft (kCaption));
    swing.setBounds (row.removeFromLeft (220));

    row = line();
    gateLabel.setBounds (row.removeFromLeft (kCaption));
    euclidean.setBounds (row.removeFromLeft (100));
    hitsLabel.setBounds (row.removeFromLeft (40));
    hits.setBounds (row.removeFromLeft (84));
    rotationLabel.setBounds (row.removeFromLeft (56));
    rotation.setBounds (row.removeFromLeft (84));

    // The fullest line: 70 + 160 + 20 + 84 + 50 + 120 = 504 pixels, exactly the panel's 520 less
    // its two margins. Widening anything here needs a larger kWidth.
    row = line();
    ratchetLabel.setBounds (row.removeFromLeft (kCaption));
    ratchetProbability.setBounds (row.removeFromLeft (160));
    countLabel.setBounds (row.removeFromLeft (20));
    ratchetCount.setBounds (row.removeFromLeft (84));
    decayLabel.setBounds (row.removeFromLeft (50));
    decay.setBounds (row.removeFromLeft (120));

    row = line();
    directionLabel.setBounds (row.removeFromLeft (kCaption));
    direction.setBounds (row.removeFromLeft (110));
}
