// The clock-source menu over the fake MIDI inputs, the sync offset controls and the sync lamp.
#include "tests/ui/main/ScreenRig.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using KestrineDesign::Palette;

namespace
{
// Drives a screen through ScreenRig, with fake MIDI inputs and a clock moved by hand, and checks
// that the clock menu, the engine and the sync controls agree. Device changes reach the menu on a
// tick, so an input is plugged in, ticked into the list and then chosen; the choice itself takes
// effect without a further tick. The lamp tests paint the indicator into an image and read pixels
// at fixed places. What the lamp shows there depends on the pulses fed and the time passed before
// the tick.
constexpr int kInternal = 1;
// Menu ids follow the order of the list, so with two inputs the first is 3 and the second is
// kFirstInput + 1 = 4.
constexpr int kFirstInput = 3; // after Internal and Link

void expectInternal (ScreenRig& rig)
{
    // The menu and the engine are checked separately, because a fallback has to change both: the
    // engine could leave the input while the menu still named it.
    EXPECT_EQ (rig.clockMenu().getSelectedId(), kInternal);
    EXPECT_EQ (rig.screen->getEngine().getClockSource(), ClockSource::Internal);
    EXPECT_FALSE (rig.child ("syncOffsetSlider").isVisible());
    EXPECT_FALSE (rig.child ("syncOffsetLabel").isVisible());
}

void expectFollowing (ScreenRig& rig, const juce::String& identifier, int id)
{
    EXPECT_EQ (rig.clockMenu().getSelectedId(), id);
    EXPECT_EQ (rig.screen->getEngine().getClockSource(), ClockSource::MidiClock);
    EXPECT_TRUE (rig.child ("syncOffsetSlider").isVisible());
    EXPECT_TRUE (rig.child ("syncOffsetLabel").isVisible());
    // The input is open and started: a message fed to it arrives.
    EXPECT_TRUE (rig.devices.feedInput (identifier, juce::MidiMessage (0xFE)));
}

/** Two inputs listed, the second one followed. */
void followSecondOfTwoInputs (ScreenRig& rig)
{
    rig.devices.addInput ("in-1", "Clock One");
    rig.devices.addInput ("in-2", "Clock Two");
    // Without this tick the menu would not list the inputs yet, and id 4 would name nothing.
    rig.tick();
    rig.chooseClockSource (kFirstInput + 1);
    expectFollowing (rig, "in-2", kFirstInput + 1);
}
} // namespace

TEST (ClockSourceMenu, WithoutInputsHoldsOnlyInternalAndLinkAndIsNeverRebuilt)
{
    ScreenRig rig;

    for (int i = 0; i < 4; ++i)
        rig.tick();

    EXPECT_EQ (rig.clockMenuItems(), juce::StringArray ("Internal", "Link"));
    // The counter leaves out the first filling of the menu: both items are there while it still
    // reads 0.
    EXPECT_EQ (rig.screen->getClockMenuRebuilds(), 0);
    expectInternal (rig);
}

TEST (ClockSourceMenu, PluggingAnInputAddsItWithinOneTickAndKeepsTheSelection)
{
    ScreenRig rig;
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();

    EXPECT_EQ (rig.clockMenuItems(), juce::StringArray ("Internal", "Link", "MIDI: Clock One"));
    expectInternal (rig);
    // Listing an input must not open it; that waits until the user chooses it.
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 0);

    // Following it, a second input plugged in joins the menu and nothing else changes.
    rig.chooseClockSource (kFirstInput);
    expectFollowing (rig, "in-1", kFirstInput);
    rig.devices.addInput ("in-2", "Clock Two");
    rig.tick();

    EXPECT_EQ (rig.clockMenuItems(), juce::StringArray ("Internal", "Link", "MIDI: Clock One", "MIDI: Clock Two"));
    expectFollowing (rig, "in-1", kFirstInput);
    // The count adds up openings and does not drop on a close, so 1 shows that the rebuilt menu
    // did not close and reopen the input.
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 1);

    // An unchanged list is left alone.
    const int rebuilds = rig.screen->getClockMenuRebuilds();
    // The count is compared with the one taken just before, so the test does not depend on how
    // many rebuilds the two plug-ins took.
    rig.tick();
    EXPECT_EQ (rig.screen->getClockMenuRebuilds(), rebuilds);
}

TEST (ClockSourceMenu, FollowedInputUnpluggedFallsBackToTheInternalClock)
{
    ScreenRig rig;
    followSecondOfTwoInputs (rig);

    // setInputs replaces the whole list, so leaving out "in-2" unplugs it. MidiDeviceInfo takes
    // the name first and the identifier second, the reverse of addInput.
    rig.devices.setInputs ({ juce::MidiDeviceInfo ("Clock One", "in-1") });
    rig.tick();

    EXPECT_EQ (rig.clockMenuItems(), juce::StringArray ("Internal", "Link", "MIDI: Clock One"));
    expectInternal (rig);
    EXPECT_FALSE (rig.devices.feedInput ("in-2", juce::MidiMessage (0xFE))) << "the input was not closed";
    // The fallback goes to the internal clock, not to the input that is still plugged in.
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 0);
}

TEST (ClockSourceMenu, FollowedInputIsKeptByItsIdentifierWhenAnEarlierOneLeaves)
{
    ScreenRig rig;
    followSecondOfTwoInputs (rig);

    // The follower has an estimate from its timing window, which a reopening would throw away.
    for (int i = 0; i < 48; ++i)
    {
        rig.devices.feedInput ("in-2", juce::MidiMessage::midiClock());
        // MIDI clock has 24 pulses a beat, so 100 BPM gives 60000 / 2400 = 25 ms a pulse; 48
        // pulses make two beats.
        rig.clock.advanceMs (60000.0 / (100.0 * 24.0));
    }
    const auto bpm = rig.screen->getEngine().getTempo();
    EXPECT_NEAR (bpm, 100.0f, 1.0f);

    // Its position in the list changes, and another input stands where it was: the same input is
    // still followed, never reopened, and the one now at its old place stays closed.
    rig.devices.setInputs (
        { juce::MidiDeviceInfo ("Clock Two", "in-2"), juce::MidiDeviceInfo ("Clock Three", "in-3") });
    rig.tick();

    EXPECT_EQ (rig.clockMenuItems(), juce::StringArray ("Internal", "Link", "MIDI: Clock Two", "MIDI: Clock Three"));
    // "in-2" was id 4 and is now id 3. A selection kept by id would have moved to "in-3".
    expectFollowing (rig, "in-2", kFirstInput);
    EXPECT_EQ (rig.devices.getOpenCount ("in-2"), 1);
    EXPECT_EQ (rig.devices.getOpenCount ("in-3"), 0);
    // Exact equality holds because no clock pulse was fed since the first reading; the 0xFE probe
    // is Active Sensing and carries no timing.
    EXPECT_EQ (rig.screen->getEngine().getTempo(), bpm);
}

TEST (ClockSourceMenu, InputThatFailsToOpenReportsItAndReturnsToInternal)
{
    ScreenRig rig;
    rig.devices.addInput ("in-1", "Clock One");
    rig.devices.setOpenFails ("in-1", true);
    rig.tick();

    rig.chooseClockSource (kFirstInput);

    // ASSERT, not EXPECT: the lines below read boxes[0], which does not exist if no box was shown.
    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "MIDI Input Error");
    EXPECT_EQ (rig.dialogs.boxes[0].message, "Failed to open MIDI input device: Clock One");
    expectInternal (rig);

    // Nothing further happens on later ticks.
    rig.tick();
    EXPECT_EQ (rig.dialogs.boxes.size(), 1u);
    expectInternal (rig);
}

TEST (ClockSourceMenu, ChoosingInternalClosesTheInputAndHidesTheOffset)
{
    ScreenRig rig;
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();

    // The second round shows that an input closed once can be opened again, hence the open count
    // of 2 at the end.
    for (int round = 0; round < 2; ++round)
    {
        rig.chooseClockSource (kFirstInput);
        expectFollowing (rig, "in-1", kFirstInput);
        rig.chooseClockSource (kInternal);
        expectInternal (rig);
        EXPECT_FALSE (rig.devices.feedInput ("in-1", juce::MidiMessage (0xFE)));
    }
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 2);
}

TEST (ClockSourceMenu, SyncOffsetSliderSetsTheEngineOffset)
{
    ScreenRig rig;
    auto& slider = rig.child<juce::Slider> ("syncOffsetSlider");

    EXPECT_EQ (slider.getMinimum(), -50.0);
    EXPECT_EQ (slider.getMaximum(), 50.0);
    // The synchronous notification calls the listeners before setValue returns, so the engine can
    // be read on the next line.
    slider.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.screen->getEngine().getSyncOffsetMs(), -12.0f);
    EXPECT_EQ (slider.getTextFromValue (-12.0), "-12 ms");
}

namespace
{
const juce::Colour kBackground = Palette::background;

bool isInk (juce::Colour c) { return ! WidgetPainting::near (c, kBackground, 6); }

juce::Image paintLamp (ScreenRig& rig)
{
    auto& lamp = rig.child ("syncIndicator");
    // The size is pinned because expectLook reads fixed pixel positions that mean something only
    // at 90 x 20.
    EXPECT_EQ (lamp.getBounds().getWidth(), 90);
    EXPECT_EQ (lamp.getBounds().getHeight(), 20);
    return WidgetPainting::paintComponent (lamp, kBackground);
}

enum class Look
{
    blank,
    syncBright,
    syncDim,
    clockLost
};

void expectLook (ScreenRig& rig, Look look, const char* when)
{
    SCOPED_TRACE (when);
    const auto image = paintLamp (rig);
    const auto ink = WidgetPainting::inkBounds (image, isInk);

    if (look == Look::blank)
    {
        EXPECT_TRUE (ink.isEmpty()) << "ink at " << ink.toString();
        return;
    }

    // The text starts right of the mark.
    const auto text = WidgetPainting::inkBounds (image.getClippedImage ({ 22, 0, 68, 20 }), isInk);
    EXPECT_FALSE (text.isEmpty());

    if (look == Look::clockLost)
    {
        EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (10, 15), Palette::accentRed)); // triangle
        EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (5, 15), Palette::accentRed));
        EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (10, 9), kBackground)); // the mark's bar
        EXPECT_FALSE (isInk (image.getPixelAt (10, 2))); // above the tip
        EXPECT_EQ (ink.getX(), 4);
        return;
    }

    // The dim dot is the green at alpha 0x4C (76 of 255, about 30 %). The image holds it already
    // blended with the background, so the expected colour is blended the same way.
    const auto dot =
        look == Look::syncBright
            ? Palette::accentGreen
            : WidgetPainting::composite (kBackground, { Palette::accentGreen.withAlpha ((juce::uint8) 0x4C) });
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (10, 10), dot, 3));
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (7, 10), dot, 3));
    EXPECT_FALSE (isInk (image.getPixelAt (10, 2)));
    // x = 17 lies in the gap between the dot and the text, which is looked for from x = 22.
    EXPECT_FALSE (isInk (image.getPixelAt (17, 10)));
}

/** `count` clock pulses on input "in-1", 20 ms apart. */
void pulse (ScreenRig& rig, int count)
{
    for (int i = 0; i < count; ++i)
    {
        rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock());
        // Time moves after the pulse, so 24 pulses take 480 ms, a beat at 125 BPM, and the last
        // one is 20 ms old when the screen ticks.
        rig.clock.advanceMs (20.0);
    }
}

/** The clock stops: the engine notices on its timer's health check and falls back. */
void loseClock (ScreenRig& rig)
{
    auto& engine = rig.screen->getEngine();
    // A silence as long as 125 pulse gaps.
    rig.clock.advanceMs (2500.0);
    // Moving the clock to the time runDueWork returns steps the engine's timer by hand, for enough
    // passes to reach the health check.
    for (int i = 0; i < SequencerEngine::kClockCheckInterval; ++i)
        rig.clock.setMs (engine.runDueWork());
}
} // namespace

TEST (SyncIndicator, BlankThenBlinkingSyncThenClockLostThenBlankAgain)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();
    expectLook (rig, Look::blank, "on the internal clock");

    rig.chooseClockSource (kFirstInput);
    rig.tick();
    expectLook (rig, Look::blank, "following, before any clock");

    // Start sets the transport running, which the isPlaying check before the loss relies on.
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    pulse (rig, 24);
    rig.tick();
    expectLook (rig, Look::syncBright, "first tick with clock");
    pulse (rig, 24);
    rig.tick();
    expectLook (rig, Look::syncDim, "second tick with clock");
    pulse (rig, 24);
    rig.tick();
    expectLook (rig, Look::syncBright, "third tick with clock");

    ASSERT_TRUE (engine.isPlaying());
    loseClock (rig);
    ASSERT_TRUE (engine.isClockLost());
    rig.tick();
    expectLook (rig, Look::clockLost, "after the clock stopped");
    // Unlike the sync look, the lost look does not blink: a second tick must paint the same.
    rig.tick();
    expectLook (rig, Look::clockLost, "and on the next tick");

    rig.chooseClockSource (kInternal);
    rig.tick();
    expectLook (rig, Look::blank, "back on the internal clock");
}

TEST (SyncIndicator, ClockReturningAfterALossShowsSyncAgain)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();
    rig.chooseClockSource (kFirstInput);

    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    pulse (rig, 24);
    rig.tick();
    expectLook (rig, Look::syncBright, "with clock");

    loseClock (rig);
    rig.tick();
    expectLook (rig, Look::clockLost, "after the clock stopped");

    // The menu still names the input: its clock coming back is followed again.
    pulse (rig, 24);
    rig.tick();
    EXPECT_FALSE (engine.isClockLost());
    EXPECT_EQ (engine.getClockSource(), ClockSource::MidiClock);
    // Dim, not bright: the blink goes on from the bright tick before the loss, and the lost tick
    // in between neither advanced nor reset it.
    expectLook (rig, Look::syncDim, "after the clock came back");
    // The tempo comes from the input again, so the user cannot set it here.
    EXPECT_FALSE (rig.child ("tempoSlider").isEnabled());
}
