// The main screen without a window: transport, the start-up notice, the tempo readout and slider,
// the header's texts, colours and slider settings, the layout, the banner and the keys.
#include "setup/ConfigurationFile.h"
#include "tests/support/ReleaseDocumentServer.h"
#include "tests/ui/main/ScreenRig.h"
#include "tests/ui/widgets/SyntheticMouse.h"
#include "ui/main/TempoReadout.h"
#include "ui/widgets/ValueDisplay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One identifier serves both to register the fake input and to feed it messages, so the two have
// to stay equal for a fed message to arrive.
const juce::String kInput = "in-1";

/** Makes the screen follow the MIDI clock of a fake input and starts the clock. */
void followMidiClock (ScreenRig& rig)
{
    // The order counts: the device is added, a tick lets the screen notice it, and only then can
    // the menu entry be chosen.
    rig.devices.addInput (kInput, "Clock In");
    rig.tick();
    rig.chooseClockSource (3); // the first input, after Internal and Link
    // A failed ASSERT leaves only this helper, and the calling test goes on, so later failures in
    // that test may stem from here.
    ASSERT_EQ (rig.screen->getEngine().getClockSource(), ClockSource::MidiClock);
}

// Plays one press, one move and one release straight into the component, at half its height. All
// three events carry the press position, since a drag is measured from where the button went down.
void drag (juce::Component& component, float fromX, float toX)
{
    const auto y = (float) component.getHeight() / 2.0f;
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> start (fromX, y);
    component.mouseDown (SyntheticMouse::mouseAt (component, start, mods, start));
    component.mouseDrag (SyntheticMouse::mouseAt (component, { toX, y }, mods, start));
    component.mouseUp (SyntheticMouse::mouseAt (component, { toX, y }, {}, start));
}
} // namespace

// The steps run on one screen, so each row starts from the state the row before it left. That is
// how stop gets pressed while already stopped (third and sixth rows) and must change nothing.
TEST (MainComponent, PlayTogglesAndStopAlwaysStops)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    auto& play = rig.child<juce::Button> ("playButton");
    auto& stop = rig.child<juce::Button> ("stopButton");

    struct Step
    {
        juce::Button* button;
        bool playing;
        const char* text;
    };
    const std::vector<Step> steps = {
        { &play, true, "Pause" }, { &play, false, "Play" }, { &stop, false, "Play" }, { &play, true, "Pause" },
        { &stop, false, "Play" }, { &stop, false, "Play" }, { &play, true, "Pause" }, { &play, false, "Play" },
    };

    EXPECT_EQ (rig.playText(), "Play");
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].button->triggerClick();
        // triggerClick only posts the click to the message loop, so the engine and the button's
        // text can be checked only after the loop has run.
        rig.settle();
        EXPECT_EQ (engine.isPlaying(), steps[i].playing) << "step " << i;
        EXPECT_EQ (rig.playText(), steps[i].text) << "step " << i;
    }
}

// Sends the keys directly to the screen's handler. The rows build on one another: `requests` is
// the total of file dialogs asked for so far, so a key that isn't handled must leave both that
// total and the playing state as they were.
TEST (MainComponent, KeysPlaySaveAndLoad)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    // This modifier is Cmd on macOS and Ctrl on the other platforms, so the same table holds for
    // each.
    const auto ctrl = juce::ModifierKeys::commandModifier;

    struct Case
    {
        juce::KeyPress key;
        bool handled, playing;
        size_t requests;
        // Compared only once a dialog has been requested; the empty titles of the two space rows
        // are never looked at.
        const char* lastTitle;
    };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), true, true, 0, "" },
        { juce::KeyPress (juce::KeyPress::spaceKey), true, false, 0, "" },
        { juce::KeyPress ('s', ctrl, 0), true, false, 1, "Save Configuration" },
        { juce::KeyPress ('o', ctrl, 0), true, false, 2, "Load Configuration" },
        { juce::KeyPress ('s', {}, 0), false, false, 2, "Load Configuration" },
        { juce::KeyPress ('x', ctrl, 0), false, false, 2, "Load Configuration" },
    };

    for (const auto& c : cases)
    {
        // The return value matters as much as the effect: false tells JUCE that the key is still
        // free for others to handle, as for a plain "s" or Ctrl+X.
        EXPECT_EQ (rig.screen->keyPressed (c.key), c.handled) << c.key.getTextDescription();
        EXPECT_EQ (engine.isPlaying(), c.playing) << c.key.getTextDescription();
        EXPECT_EQ (rig.playText(), c.playing ? "Pause" : "Play");
        // This has to stop the test on a mismatch, because back() below is undefined on an empty
        // list.
        ASSERT_EQ (rig.dialogs.requests.size(), c.requests) << c.key.getTextDescription();
        if (c.requests > 0)
        {
            EXPECT_EQ (rig.dialogs.requests.back().title, c.lastTitle);
        }
    }

    // Both dialogs were cancelled: no box.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.dialogs.getAnswered() == 2; }));
    // Checked only after both dialogs have been answered; any earlier, an empty list would prove
    // nothing about what a cancelled dialog leads to.
    EXPECT_TRUE (rig.dialogs.boxes.empty());
}

// The screen's shortcuts arrive through its own key handler. A control that took the focus when
// clicked would see the keys before the screen does.
TEST (MainComponent, ControlsLeaveTheKeyboardFocusToTheScreen)
{
    ScreenRig rig;
    EXPECT_TRUE (rig.screen->getWantsKeyboardFocus());

    for (const char* id : { "playButton", "stopButton", "saveButton", "loadButton", "tempoSlider", "syncOffsetSlider",
                            "clockSourceMenu" })
    {
        EXPECT_FALSE (rig.child (id).getWantsKeyboardFocus()) << id;
        // Wanting the focus is a setting of each component and isn't inherited, so the direct
        // children, such as a slider's text box, have to refuse it themselves.
        for (auto* inner : rig.child (id).getChildren())
            EXPECT_FALSE (inner->getWantsKeyboardFocus()) << id << " / " << inner->getName();
    }
}

// Separates the two halves of a MIDI start: the engine has changed by the time the fed message
// returns, while the button changes later, once the message loop runs.
TEST (MainComponent, MidiStartPlaysEveryVoiceFromItsFirstStepAndPostsTheButton)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    rig.addVoice();
    rig.addVoice();
    ASSERT_EQ (engine.getNumVoices(), 3);
    followMidiClock (rig);

    // The voices are put on steps 5, 6 and 7, so that none is already at 0 and a voice the start
    // failed to reset would show.
    for (int i = 0; i < engine.getNumVoices(); ++i)
        engine.getVoice (i)->currentStep = 5 + i;

    ASSERT_TRUE (rig.devices.feedInput (kInput, juce::MidiMessage::midiStart()));

    // No messages are pumped between feeding the start and these checks, so the engine has to act
    // within the call itself and not wait for the message thread.
    EXPECT_TRUE (engine.isPlaying());
    for (int i = 0; i < engine.getNumVoices(); ++i)
        EXPECT_EQ ((int) engine.getVoice (i)->currentStep, 0) << "voice " << i;

    // The button follows through a posted update, on the message thread.
    EXPECT_EQ (rig.playText(), "Play");
    // Waits for the posted update instead of ticking, so the text must change without the help of
    // a tick.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.playText() == "Pause"; }));

    // Stop follows the same path as start: the engine at once, the button after the message loop
    // has run.
    ASSERT_TRUE (rig.devices.feedInput (kInput, juce::MidiMessage::midiStop()));
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.playText() == "Play"; }));
}

// A fresh screen for each list of outputs, as the notice belongs to start-up: one box with no
// output, none with one or two.
TEST (MainComponent, NoOutputNoticeShowsOnceAtStartUp)
{
    struct Case
    {
        juce::StringArray outputs;
        size_t boxes;
    };
    const Case cases[] = { { {}, 1 }, { { "Synth A" }, 0 }, { { "Synth A", "Synth B" }, 0 } };

    for (const auto& c : cases)
    {
        ScreenRig rig (c.outputs);
        // Several ticks, so that a notice repeated on a later tick would raise the count above
        // one.
        for (int i = 0; i < 3; ++i)
            rig.tick();

        // Stops the test on a wrong count, since front() below needs at least one box.
        ASSERT_EQ (rig.dialogs.boxes.size(), c.boxes) << c.outputs.size() << " outputs";
        if (c.boxes == 0)
            continue;

        const auto& box = rig.dialogs.boxes.front();
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (box.title, "No MIDI Devices Found");
        EXPECT_EQ (box.message, MainComponent::getNoMidiOutputsText());
    }
}

// The opening and closing sentences are shared by all platforms; the steps between them differ.
// Just one branch below is compiled, so a build checks only the text of the platform it runs on.
TEST (MainComponent, NoOutputNoticeGivesThisPlatformsSteps)
{
    const auto text = MainComponent::getNoMidiOutputsText();

    EXPECT_TRUE (text.startsWith ("No MIDI output devices detected.\n\nYou can either connect a hardware MIDI "
                                  "device or create a virtual MIDI port.\n\n"));
    EXPECT_TRUE (text.endsWith ("\n\nAfter setting up a port, select it in each voice's device dropdown."));
#if JUCE_MAC
    EXPECT_TRUE (text.contains ("To create a virtual MIDI port on macOS:\n1. Open the Audio MIDI Setup app"));
    EXPECT_TRUE (text.contains ("check \"Device is online\""));
#elif JUCE_WINDOWS
    EXPECT_TRUE (text.contains ("on Windows:"));
    // The steps for macOS must not turn up in another platform's text.
    EXPECT_FALSE (text.contains ("Audio MIDI Setup"));
#else
    EXPECT_TRUE (text.contains ("To create a virtual MIDI port on Linux:\n"));
    EXPECT_TRUE (text.contains ("modprobe snd-virmidi"));
    EXPECT_TRUE (text.contains ("software synthesizer that offers a MIDI input"));
    EXPECT_FALSE (text.contains ("Audio MIDI Setup"));
    EXPECT_FALSE (text.contains ("IAC Driver"));
#endif
}

// The readout holds its number until the tempo is at least about 0.6 away from it, then takes the
// nearest whole number. What it shows therefore depends on what it showed before: 120.55 leaves
// 120 standing, 120.65 turns it into 121, and then even 120.41, being 0.59 away, keeps 121 until
// 120.3 brings back 120.
TEST (MainComponent, TempoReadoutIgnoresWaveringUnderSixTenthsOfABeat)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    auto& readout = rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay");
    EXPECT_EQ (readout.getIntegerValue(), 120);

    struct Step
    {
        float tempo;
        int shown;
    };
    // The order of the rows is part of the test, because each is judged against the number the
    // previous row left on the readout.
    const Step steps[] = {
        { 120.0f, 120 },  { 120.5f, 120 },  { 119.5f, 120 },  { 120.55f, 120 }, { 119.45f, 120 }, // wavering
        { 120.65f, 121 }, // 0.6 away
        { 120.45f, 121 }, { 121.55f, 121 }, { 120.41f, 121 }, // wavering again
        { 120.3f, 120 },  { 140.0f, 140 },  { 139.5f, 140 },  { 20.0f, 20 }, // real changes
    };

    for (const auto& s : steps)
    {
        engine.setTempo (s.tempo);
        // The tempo is set on the engine, past the slider, so the readout learns of it on the next
        // tick.
        rig.tick();
        EXPECT_EQ (readout.getIntegerValue(), s.shown) << s.tempo;
    }
}

// Loads tempos from a set-up's text, where they can lie far outside the slider's 20 to 300. 500 is
// shown as it is, the huge values as 1000 and a negative one as 0.
TEST (MainComponent, TempoReadoutShowsTheTempoThatPlays)
{
    struct Case
    {
        // Kept as text so that the parser meets the number exactly as written: 1e400 is too large
        // for a double, and 3.4028236e38 lies just above the largest float.
        const char* fileTempo; // as the file writes it
        int shown;
    };
    const Case cases[] = {
        { "1e18", 1000 }, { "1e400", 1000 }, { "3.4028236e38", 1000 }, { "500", 500 },
        { "140.4", 140 }, { "0.5", 0 },      { "-5", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileTempo);
        // A new screen each time, so the number from one case can't hold back the readout in the
        // next.
        ScreenRig rig;
        auto& engine = rig.screen->getEngine();
        const auto text = juce::String (R"({"globalParameters":{"tempo":)") + c.fileTempo + "}}";
        // An extreme tempo must not make the load fail: each of these texts has to count as loaded
        // before the readout is looked at.
        ASSERT_EQ (ConfigurationFile::loadData (engine, text.toRawUTF8(), text.getNumBytesAsUTF8()).kind,
                   ConfigurationOutcome::Kind::loaded);
        rig.tick();
        EXPECT_EQ (rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay").getIntegerValue(), c.shown);
    }
}

// Follows the slider through three states: free on the internal clock, locked and faded while the
// MIDI clock is the source, and free again. The tempo dragged in the first state has to survive
// the second.
TEST (MainComponent, TempoSliderSetsTheTempoUnlessMidiClockDrives)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    auto& slider = rig.child<juce::Slider> ("tempoSlider");
    auto& readout = rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay");
    // A known width gives the drag positions a meaning: the range of 280 BPM over about 200 px
    // makes a 60 px drag worth roughly 84 BPM.
    slider.setBounds (0, 0, 200, 34);

    drag (slider, 100.0f, 160.0f);
    const auto dragged = (float) slider.getValue();
    // The exact value depends on the track's margins, so only a clear rise from 120 is demanded;
    // the engine and the readout are then compared with what the slider itself reports.
    EXPECT_GT (dragged, 160.0f);
    EXPECT_EQ (engine.getTempo(), dragged);
    // No tick comes before this check, so dragging has to update the readout directly.
    EXPECT_EQ (readout.getIntegerValue(), (int) dragged);
    EXPECT_TRUE (slider.isEnabled());
    EXPECT_EQ (slider.getAlpha(), 1.0f);

    followMidiClock (rig);
    rig.tick();
    EXPECT_FALSE (slider.isEnabled());
    // JUCE keeps a component's alpha in eight bits, so 0.5 comes back rounded, within 1/255.
    EXPECT_NEAR (slider.getAlpha(), 0.5f, 1.0f / 255.0f);

    // The events go straight to the slider, so it has to refuse them itself. Were the drag
    // accepted, moving 80 px to the left would lower the tempo plainly.
    drag (slider, 100.0f, 20.0f);
    EXPECT_EQ ((float) slider.getValue(), dragged);
    EXPECT_EQ (engine.getTempo(), dragged);

    rig.chooseClockSource (1);
    rig.tick();
    EXPECT_TRUE (slider.isEnabled());
    EXPECT_EQ (slider.getAlpha(), 1.0f);
}

namespace
{
/** Opens the readout's field with a double-click, types `keys` into it and presses `finalKey`. */
void typeTempo (ScreenRig& rig, const juce::String& keys, int finalKey)
{
    // Runs a whole edit and also checks that it ends cleanly. It needs a readout that may be
    // edited, so it can't be used while the MIDI clock is the source.
    auto& readout = rig.child<TempoReadout> ("tempoReadout");
    readout.mouseDoubleClick (SyntheticMouse::mouseAt (readout, { 40.0f, 17.0f }));
    ASSERT_TRUE (readout.isEditing());

    // Looked up only after the double-click, because the field exists just while the readout is
    // being edited.
    auto& field = rig.child<juce::TextEditor> ("tempoField");
    EXPECT_EQ (field.getText(), juce::String (readout.getIntegerValue())); // selected: typing replaces it
    // Each press carries the character as its text as well as its key code; the text is what an
    // editor inserts.
    for (auto c : keys)
        field.keyPressed (juce::KeyPress (c, {}, c));
    field.keyPressed (juce::KeyPress (finalKey));
    rig.settle(); // the field reports Return and Escape through the message loop
    EXPECT_FALSE (readout.isEditing());
    EXPECT_FALSE (readout.hasField()) << "a closed field's caret and pointer polling would keep running";
}
} // namespace

// What is typed is limited to the slider's range: 5 becomes 20 and 999 becomes 300. Of 4567 only
// 456 gets in, which is again limited to 300, and 1x2.5 loses its letter and point and gives 125.
// Escape drops the typed 150.
TEST (MainComponent, DoubleClickedReadoutTakesATypedTempo)
{
    struct Case
    {
        const char* keys;
        int finalKey;
        int tempo; // after Return or Escape, from 120
    };
    const Case cases[] = {
        { "150", juce::KeyPress::returnKey, 150 }, { "5", juce::KeyPress::returnKey, 20 },
        { "999", juce::KeyPress::returnKey, 300 }, { "4567", juce::KeyPress::returnKey, 300 }, // three digits
        { "1x2.5", juce::KeyPress::returnKey, 125 } /* digits only */, { "150", juce::KeyPress::escapeKey, 120 },
        { "", juce::KeyPress::returnKey, 120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        ScreenRig rig;
        typeTempo (rig, c.keys, c.finalKey);
        // Engine, slider and readout must agree after the edit, whichever key ended it.
        EXPECT_EQ (rig.screen->getEngine().getTempo(), (float) c.tempo);
        EXPECT_EQ (rig.child<juce::Slider> ("tempoSlider").getValue(), (double) c.tempo);
        EXPECT_EQ (rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay").getIntegerValue(), c.tempo);
    }

    // While the MIDI clock sets the tempo the readout only reads.
    ScreenRig rig;
    followMidiClock (rig);
    rig.tick();
    auto& readout = rig.child<TempoReadout> ("tempoReadout");
    // Double-clicks by hand, since typeTempo insists that a field opens and here none may.
    readout.mouseDoubleClick (SyntheticMouse::mouseAt (readout, { 40.0f, 17.0f }));
    EXPECT_FALSE (readout.isEditing());
}

TEST (MainComponent, WheelOverTheTempoControlsMovesOneBeatPerMinuteANotch)
{
    struct Case
    {
        const char* over;
        float deltaY;
        bool smooth;
        int events;
        double tempo; // from 120
    };
    // The readout passes its wheel on to the same tempo as the slider. The last row is the
    // counter-check: over the sync lamp the wheel must leave 120 alone.
    const Case cases[] = {
        { "tempoSlider", 50.0f / 256.0f, false, 3, 123.0 }, { "tempoSlider", -0.5f, false, 2, 118.0 },
        { "tempoDisplay", 50.0f / 256.0f, false, 1, 121.0 }, { "tempoDisplay", -50.0f / 256.0f, false, 4, 116.0 },
        { "tempoSlider", 25.0f / 256.0f, true, 5, 122.0 }, // a touch pad: two notches' travel and a half
        { "syncIndicator", 50.0f / 256.0f, false, 3, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.over) + " " + juce::String (c.deltaY));
        ScreenRig rig;
        auto& target = rig.child (c.over);
        // The braces zero the remaining fields, such as the horizontal delta and the reversed
        // flag, which would otherwise be undefined.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        wheel.isSmooth = c.smooth;
        // All events go to the same component, as a smooth wheel's partial notches have to add up
        // from one event to the next.
        for (int i = 0; i < c.events; ++i)
            target.mouseWheelMove (SyntheticMouse::mouseAt (target, { 5.0f, 5.0f }), wheel);

        EXPECT_EQ (rig.child<juce::Slider> ("tempoSlider").getValue(), c.tempo);
        EXPECT_EQ (rig.screen->getEngine().getTempo(), (float) c.tempo);
        EXPECT_EQ (rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay").getIntegerValue(), (int) c.tempo);
    }
}

namespace
{
using Bounds = juce::Rectangle<int>;

// Expected places for one screen width, by component id, with no banner showing.
struct LayoutCase
{
    int width;
    std::vector<std::pair<const char*, Bounds>> expected;
};

// `shift` is how far the banner pushes everything down: 0 without it, 36 with it. Only positions
// move and sizes stay, so the voice list keeps its 632 px only if the screen has grown by the same
// 36.
void expectLayout (ScreenRig& rig, const LayoutCase& c, int shift)
{
    for (const auto& [id, bounds] : c.expected)
        EXPECT_EQ (rig.boundsOnScreen (id), bounds.translated (0, shift)) << c.width << " wide: " << id;
}

// The transport hangs on the right edge: play starts 320 px from it at each width (1380 of 1700,
// 880 of 1200), and load ends 16 px short of it. The middle area starts at 290 on the left. The
// banner test takes the first two rows by index, so they have to stay in this order.
const LayoutCase kLayouts[] = {
    { 1700,
      { { "playButton", { 1380, 14, 70, 28 } },
        { "stopButton", { 1458, 14, 70, 28 } },
        { "saveButton", { 1552, 14, 70, 28 } },
        { "loadButton", { 1630, 14, 54, 28 } },
        { "clockLabel", { 290, 8, 50, 20 } },
        { "clockSourceMenu", { 344, 8, 140, 34 } },
        { "syncIndicator", { 492, 8, 90, 20 } },
        { "tempoLabel", { 590, 8, 90, 20 } },
        { "tempoDisplay", { 688, 8, 80, 34 } },
        { "tempoSlider", { 776, 8, 84, 34 } },
        { "syncOffsetLabel", { 868, 8, 70, 20 } },
        { "syncOffsetSlider", { 942, 8, 128, 34 } },
        { "voiceList", { 0, 68, 1700, 632 } },
        { "captureButton", { 1286, 14, 70, 28 } } } },
    // 590 px are left for the middle area: the sync offset's slot (it is hidden on the internal
    // clock) is free, and the tempo group keeps its full 570.
    { 1200,
      { { "playButton", { 880, 14, 70, 28 } },
        { "stopButton", { 958, 14, 70, 28 } },
        { "saveButton", { 1052, 14, 70, 28 } },
        { "loadButton", { 1130, 14, 54, 28 } },
        { "clockLabel", { 290, 8, 50, 20 } },
        { "clockSourceMenu", { 344, 8, 140, 34 } },
        { "syncIndicator", { 492, 8, 90, 20 } },
        { "tempoLabel", { 590, 8, 90, 20 } },
        { "tempoDisplay", { 688, 8, 80, 34 } },
        { "tempoSlider", { 776, 8, 84, 34 } },
        { "syncOffsetLabel", { 868, 8, 70, 20 } }, // hidden, in its slot after the tempo group
        { "syncOffsetSlider", { 942, 8, 128, 34 } },
        { "voiceList", { 0, 68, 1200, 632 } } } },
    // Wider than the header needs: the middle area stops at 780 px, the transport stays right.
    { 2000,
      { { "playButton", { 1680, 14, 70, 28 } },
        { "loadButton", { 1930, 14, 54, 28 } },
        { "tempoSlider", { 776, 8, 84, 34 } },
        { "syncOffsetSlider", { 942, 8, 128, 34 } },
        { "captureButton", { 1586, 14, 70, 28 } } } },
};
} // namespace

TEST (MainComponent, HeaderLayoutAtEachWidth)
{
    ScreenRig rig;
    // The first layout case has this very size, so setSize changes nothing there and the row
    // checks the layout made at start-up.
    EXPECT_EQ (rig.screen->getBounds(), Bounds (0, 0, 1700, 700));
    EXPECT_FALSE (rig.child ("versionBanner").isVisible());
    EXPECT_TRUE (rig.child ("versionBanner").getBounds().isEmpty());

    for (const auto& c : kLayouts)
    {
        rig.screen->setSize (c.width, 700);
        expectLayout (rig, c, 0);
    }
}

// Derives from one rule: the slider gets what remains, and a label goes when keeping it would
// leave the slider too little. At 1300 the clock label's 54 px would cut the slider from 130 to
// 76, less than its usual 84, so the label is dropped. At 1390 there is room for it, but not for
// the tempo label.
TEST (MainComponent, TempoGroupTakesTheHiddenSyncOffsetsRoom)
{
    struct Case
    {
        int width;
        bool offsetShown;
        Bounds display, slider;
        bool tempoLabel, clockLabel, offsetLabel;
        // Checked even while the offset is hidden; it then keeps its slot at 942, where nothing is
        // drawn.
        Bounds offset;
    };
    // Beside a shown sync offset a narrow header drops the labels, the tempo's first, then the
    // clock's, then the offset's, and gives what is left to the tempo slider: no control is cut.
    const Case cases[] = {
        { 1200, false, { 688, 8, 80, 34 }, { 776, 8, 84, 34 }, true, true, false, { 942, 8, 128, 34 } },
        { 1200, true, { 536, 8, 80, 34 }, { 624, 8, 104, 34 }, false, false, false, { 736, 8, 128, 34 } },
        { 1300, false, { 688, 8, 80, 34 }, { 776, 8, 84, 34 }, true, true, false, { 942, 8, 128, 34 } },
        { 1300, true, { 536, 8, 80, 34 }, { 624, 8, 130, 34 }, false, false, true, { 836, 8, 128, 34 } },
        { 1305, true, { 536, 8, 80, 34 }, { 624, 8, 135, 34 }, false, false, true, { 841, 8, 128, 34 } },
        { 1390, false, { 688, 8, 80, 34 }, { 776, 8, 84, 34 }, true, true, false, { 942, 8, 128, 34 } },
        { 1390, true, { 590, 8, 80, 34 }, { 678, 8, 166, 34 }, false, true, true, { 926, 8, 128, 34 } },
        { 1602, true, { 688, 8, 80, 34 }, { 776, 8, 84, 34 }, true, true, true, { 942, 8, 128, 34 } },
    };

    ScreenRig rig;
    // The input is there from the start, so that entry 3 exists whenever a case needs the sync
    // offset shown.
    rig.devices.addInput (kInput, "Clock In");
    rig.tick();

    for (const auto& c : cases)
    {
        // The width first: showing or hiding the offset lays the header out again by itself.
        rig.screen->setSize (c.width, 700);
        rig.chooseClockSource (c.offsetShown ? 3 : 1); // the input, or Internal
        // The expected places hold only for this state of the offset, so the test stops if the
        // clock source didn't bring it about.
        ASSERT_EQ (rig.child ("syncOffsetSlider").isVisible(), c.offsetShown);
        EXPECT_EQ (rig.boundsOnScreen ("tempoDisplay"), c.display) << c.width << (c.offsetShown ? " shown" : " hidden");
        EXPECT_EQ (rig.boundsOnScreen ("tempoSlider"), c.slider) << c.width << (c.offsetShown ? " shown" : " hidden");
        EXPECT_EQ (rig.boundsOnScreen ("syncOffsetSlider"), c.offset) << c.width << (c.offsetShown ? " shown" : " hidden");
        EXPECT_EQ (rig.child ("tempoLabel").isVisible(), c.tempoLabel) << c.width;
        EXPECT_EQ (rig.child ("clockLabel").isVisible(), c.clockLabel) << c.width;
        EXPECT_EQ (rig.child ("syncOffsetLabel").isVisible(), c.offsetLabel) << c.width;
        // Nothing in the middle area reaches into the free part or the transport.
        const auto middleEnd = c.offsetShown ? rig.boundsOnScreen ("syncOffsetSlider").getRight()
                                             : rig.boundsOnScreen ("tempoSlider").getRight();
        // A hidden offset doesn't count towards the end of the area: at 1200 its slot runs to
        // 1070, under the transport, which starts at 880.
        EXPECT_LE (middleEnd, rig.boundsOnScreen ("playButton").getX() - HeaderComponent::kMiddleEndGap) << c.width;
    }
}

// The banner appears only once the server's answer has arrived and the message loop has run, so
// the test waits for the new height, 700 plus the banner's 36.
TEST (MainComponent, BannerGrowsTheScreenAndMovesTheHeaderDown)
{
    ReleaseDocumentServer releases (
        R"({"latest_version":"2.0.0","min_version":"1.0.0","update_url":"https://a.example/"})");
    ASSERT_TRUE (releases.server.isListening());

    {
        // The inner scope destroys the screen before the server is stopped and its checks are
        // awaited.
        ScreenRig rig ({ "Synth A" }, releases.getUrl());
        EXPECT_EQ (rig.screen->getHeight(), 700);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.screen->getHeight() == 736; }));

        auto& banner = rig.child ("versionBanner");
        EXPECT_TRUE (banner.isVisible());
        EXPECT_EQ (banner.getBounds(), Bounds (0, 0, 1700, 36));
        expectLayout (rig, kLayouts[0], 36);

        // The height keeps the banner's 36 px, so the voice list still comes out 632 high: 736
        // less 36 and the header's 68.
        rig.screen->setSize (1200, 736);
        expectLayout (rig, kLayouts[1], 36);
    }

    EXPECT_TRUE (releases.stopAndWaitForChecks());
}

// Pins what the user reads and sees in the header. Texts and colours are written out here in full,
// so a change to one of them has to be made in both places.
TEST (MainComponent, HeaderControlsCarryTheirTextsColoursAndSettings)
{
    ScreenRig rig;

    const struct
    {
        const char* id;
        const char* text;
        // An empty text means that the label must have no tooltip.
        const char* tooltip;
    } labels[] = {
        { "clockLabel", "clock", "" },
        { "tempoLabel", "global tempo", "" },
        { "syncOffsetLabel", "sync offset",
          "Fine-tune alignment of outgoing notes vs. the incoming MIDI clock. Negative values fire notes earlier "
          "to compensate for MIDI output latency." },
    };
    for (const auto& l : labels)
    {
        SCOPED_TRACE (l.id);
        auto& label = rig.child<juce::Label> (l.id);
        EXPECT_EQ (label.getText(), l.text);
        EXPECT_EQ (label.getTooltip(), l.tooltip);
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xFFAAAAAA));
        EXPECT_EQ (label.getFont().getHeight(), 13.0f);
        EXPECT_FALSE (label.getFont().isBold());
    }

    const struct
    {
        const char* id;
        double minimum, maximum, value;
        juce::Slider::TextEntryBoxPosition textBox;
        int textBoxWidth, textBoxHeight;
        const char* suffix;
        const char* tooltip;
    } sliders[] = {
        { "tempoSlider", 20.0, 300.0, 120.0, juce::Slider::NoTextBox, 0, 0, "",
          "Drag to set the tempo, Ctrl+drag for fine steps; the wheel moves it 1 BPM a notch" },
        { "syncOffsetSlider", -50.0, 50.0, 0.0, juce::Slider::TextBoxRight, 48, 22, " ms",
          "Drag to adjust. Typical values: 0 to -10 ms." },
    };
    for (const auto& s : sliders)
    {
        SCOPED_TRACE (s.id);
        auto& slider = rig.child<juce::Slider> (s.id);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getMinimum(), s.minimum);
        EXPECT_EQ (slider.getMaximum(), s.maximum);
        // An interval of 1 keeps both sliders on whole numbers, so their values compare exactly.
        EXPECT_EQ (slider.getInterval(), 1.0);
        EXPECT_EQ (slider.getValue(), s.value);
        EXPECT_EQ (slider.getTextBoxPosition(), s.textBox);
        EXPECT_EQ (slider.getTextBoxWidth(), s.textBoxWidth);
        EXPECT_EQ (slider.getTextBoxHeight(), s.textBoxHeight);
        EXPECT_EQ (slider.getTextValueSuffix(), s.suffix);
        EXPECT_EQ (slider.getTooltip(), s.tooltip);
        EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), juce::Colour (0xFF2C2C2C));
        EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colour (0xFF4FD98A));
        // JUCE colours start with the alpha byte: 0x4C is 76 of 255, so this background is about
        // 30 percent opaque.
        EXPECT_EQ (slider.findColour (juce::Slider::backgroundColourId), juce::Colour (0x4C4A4A4A));
    }
    EXPECT_TRUE (rig.child<juce::Slider> ("syncOffsetSlider").isTextBoxEditable());

    const struct
    {
        const char* id;
        const char* text;
    } buttons[] = {
        { "playButton", "Play" }, { "stopButton", "Stop" }, { "saveButton", "Save" }, { "loadButton", "Load" }
    };
    for (const auto& b : buttons)
        EXPECT_EQ (rig.child<juce::Button> (b.id).getButtonText(), b.text) << b.id;

    auto& play = rig.child<juce::TextButton> ("playButton");
    EXPECT_EQ (play.findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF4FD98A));
    EXPECT_EQ (play.findColour (juce::TextButton::textColourOffId), juce::Colour (0xFFFFFFFF));

    EXPECT_EQ (rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay").getIntegerValue(), 120);
    // The screen starts without a MIDI input, so only the two fixed sources are listed; inputs
    // would follow as entry 3 onwards.
    EXPECT_EQ (rig.clockMenuItems(), juce::StringArray ("Internal", "Link"));
    EXPECT_EQ (rig.screen->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
               juce::Colour (0xFF1A1A1A));
}
