/*
 * Edits the session's key-transpose settings through three menus and two buttons. The constructor
 * fills `inputs` before showState() first selects an entry, since the selection and write() both
 * rely on menu ids matching positions in that list. Each menu or latch change then goes through
 * write(), which stores the settings and calls showState() to display what the session now holds.
 * Capturing a centre note goes to the engine instead, and a timer polls until it has ended.
 */
#include "ui/main/KeysSection.h"

#include "session/Session.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
const juce::Colour kLabelColour { 0xFFAAAAAA };
constexpr float kFontHeight = 13.0f;
constexpr int kTitleHeight = 24, kRowHeight = 32, kGap = 8;
constexpr int kInputWidth = 250, kChannelWidth = 90, kCentreWidth = 86, kButtonWidth = 100, kModeWidth = 100;
// The octave printed is note / 12 + (3 - 5): 60 gives 5 - 2 = 3, so "C3", and 59 gives "B2".
constexpr int kMiddleCOctave = 3; // note 60 is "C3", as the step display names it
constexpr int kCaptureCheckMs = 50;
} // namespace

KeysSection::KeysSection (Session& s) : session (s)
{
    JUCE_ASSERT_MESSAGE_THREAD

    fillInputs();
    input.setTooltip ("The MIDI input whose keys transpose every voice that follows keys (it may be the clock "
                      "input too)");
    input.onChange = [this] { write(); };
    addAndMakeVisible (input);

    channel.addItem ("Omni", 1);
    // Ids are the stored channel plus one, because a ComboBox reserves id 0 for "nothing
    // selected": Omni (0) is id 1 and channel 16 is id 17.
    for (int c = 1; c <= 16; ++c)
        channel.addItem ("Ch " + juce::String (c), c + 1);
    channel.setTooltip ("The channel whose keys count (Omni: every channel)");
    channel.onChange = [this] { write(); };
    addAndMakeVisible (channel);

    mode.addItem ("Chromatic", 1);
    mode.addItem ("In scale", 2);
    mode.setTooltip ("Chromatic: a key moves the notes by its semitones from the centre. In scale: by as many "
                     "degrees of each voice's own scale");
    mode.onChange = [this] { write(); };
    addAndMakeVisible (mode);

    pressKey.setTooltip ("The next key pressed on the input becomes the centre: the key that plays untransposed");
    pressKey.onClick = [this]
    {
        auto& keys = session.getEngine().getKeyTranspose();
        // A second click while waiting cancels the capture. The timer is started in that case too;
        // its first tick finds nothing being captured and stops it.
        keys.captureCentre (! keys.isCapturingCentre());
        showState();
        startTimer (kCaptureCheckMs);
    };
    addAndMakeVisible (pressKey);

    latch.setClickingTogglesState (true);
    latch.setTooltip ("Latch: the last key stays. Off: keys transpose while held, and releasing every key "
                      "returns to no transposition");
    // The button has already flipped its toggle state when this runs, so write() reads the new
    // value.
    latch.onClick = [this] { write(); };
    addAndMakeVisible (latch);

    showState();
}

// A capture still armed when the panel closes takes the next key all the same; the panel shows the
// new centre when it opens again. (The panel may outlive the session: its end touches nothing.)
KeysSection::~KeysSection() = default;

void KeysSection::fillInputs()
{
    const auto keys = session.getKeys();
    inputs.clear();

    for (const auto& device : session.getClockInputs())
        inputs.push_back ({ device.identifier, device.name });

    // A stored identifier decides alone; the name is compared only when no identifier was stored.
    // Two devices with the same name therefore stay distinct as long as the identifier is known.
    const auto isChosen = [&keys] (const Choice& c)
    { return (keys.inputId.isNotEmpty() && c.identifier == keys.inputId) || (keys.inputId.isEmpty() && c.name == keys.inputName); };

    bool listed = std::any_of (inputs.begin(), inputs.end(), isChosen);
    // Keeping the absent input in the list lets write() store it again unchanged when only the
    // channel, mode or latch is altered.
    if (! keys.isOff() && ! listed)
        inputs.push_back ({ keys.inputId, keys.inputName });

    input.clear (juce::dontSendNotification);
    input.addItem ("Off", 1);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // The absent input was appended last, so only the final entry can be it: with two
        // connected inputs it is index 2, id 4.
        const bool away = ! keys.isOff() && ! listed && i + 1 == inputs.size();
        const auto& name = inputs[i].name.isNotEmpty() ? inputs[i].name : inputs[i].identifier;
        input.addItem (away ? name + " (not connected)" : name, (int) i + 2);
    }
}

void KeysSection::showState()
{
    const auto keys = session.getKeys();
    int inputId = 1;

    for (size_t i = 0; i < inputs.size(); ++i)
        if (! keys.isOff() && (inputs[i].identifier == keys.inputId || (keys.inputId.isEmpty() && inputs[i].name == keys.inputName)))
            inputId = (int) i + 2;

    // The controls are set without notification because their onChange calls write(), and merely
    // showing the state must not store it again.
    input.setSelectedId (inputId, juce::dontSendNotification);
    channel.setSelectedId (keys.channel + 1, juce::dontSendNotification);
    mode.setSelectedId (keys.inScale ? 2 : 1, juce::dontSendNotification);
    latch.setToggleState (keys.latch, juce::dontSendNotification);

    const bool capturing = session.getEngine().getKeyTranspose().isCapturingCentre();
    pressKey.setButtonText (capturing ? "Waiting..." : "Press a key");
    pressKey.setColour (juce::TextButton::buttonColourId, capturing ? Palette::accentGreen.withAlpha (0.6f) : Palette::panel);
    latch.setColour (juce::TextButton::buttonColourId, keys.latch ? Palette::accentGreen.withAlpha (0.6f) : Palette::panel);
    // The centre note is painted text, not a child component, so only a repaint brings it up to
    // date.
    repaint();
}

void KeysSection::write()
{
    // Starts from the session's current settings so that what has no control here, such as the
    // centre note, survives the write.
    auto keys = session.getKeys();
    // Undoes the id offset: id 2 is index 0, while "Off" (id 1) gives -1 and so clears both the
    // identifier and the name below.
    const int index = input.getSelectedId() - 2;

    keys.inputId = index >= 0 && index < (int) inputs.size() ? inputs[(size_t) index].identifier : juce::String();
    keys.inputName = index >= 0 && index < (int) inputs.size() ? inputs[(size_t) index].name : juce::String();
    // With nothing selected the id is 0; raising it to 1 stores channel 0, Omni, rather than -1.
    keys.channel = juce::jmax (1, channel.getSelectedId()) - 1;
    keys.inScale = mode.getSelectedId() == 2;
    keys.latch = latch.getToggleState();
    session.setKeys (keys);
    showState();
}

void KeysSection::timerCallback()
{
    // The key arrives on the MIDI input thread; the section sees it here.
    if (! session.getEngine().getKeyTranspose().isCapturingCentre())
        stopTimer();

    // Runs on the last tick as well, after the timer has stopped, so the button's caption returns
    // and the captured centre appears.
    showState();
}

juce::String KeysSection::getCentreText() const
{
    return juce::MidiMessage::getMidiNoteName (session.getKeys().centreNote, true, true, kMiddleCOctave);
}

void KeysSection::paint (juce::Graphics& g)
{
    g.setColour (kLabelColour);
    g.setFont (KestrineDesign::makeFont (kFontHeight, true));
    g.drawText ("Keys", 0, 0, getWidth(), kTitleHeight, juce::Justification::centredLeft);

    g.setColour (Palette::textPrimary);
    g.setFont (KestrineDesign::makeFont (kFontHeight));
    g.drawText ("Centre " + getCentreText(), 0, kTitleHeight + kRowHeight, kCentreWidth, kRowHeight,
                juce::Justification::centredLeft);
}

void KeysSection::resized()
{
    auto first = juce::Rectangle<int> (0, kTitleHeight, getWidth(), kRowHeight).reduced (0, 3);
    input.setBounds (first.removeFromLeft (kInputWidth));
    first.removeFromLeft (kGap);
    channel.setBounds (first.removeFromLeft (kChannelWidth));

    // Each 32-pixel row loses 3 pixels at top and bottom, leaving controls 26 high; this one
    // starts at y = 24 + 32 + 3 = 59. Its first 86 pixels stay empty for the centre text that
    // paint() draws.
    auto second = juce::Rectangle<int> (0, kTitleHeight + kRowHeight, getWidth(), kRowHeight).reduced (0, 3);
    second.removeFromLeft (kCentreWidth);
    pressKey.setBounds (second.removeFromLeft (kButtonWidth));
    second.removeFromLeft (kGap);
    mode.setBounds (second.removeFromLeft (kModeWidth));
    second.removeFromLeft (kGap);
    latch.setBounds (second.removeFromLeft (70));
}
