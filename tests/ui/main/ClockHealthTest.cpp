// The followed clock's health in the sync panel and the lamp's tooltip, on the whole screen
// without a window: a fake input sends a clock whose pulses sit alternately 0.5 ms early and late.
#include "tests/ui/main/ScreenRig.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kPulseMs = 60000.0 / (120.0 * 24.0);

/** `count` pulses of a 120 BPM grid from `originMs`, pulse k at originMs + (first + k) x 20.833
    ms, off it by +-0.5 ms in turn; the engine's timer runs in between. */
void pulses (ScreenRig& rig, double originMs, int first, int count)
{
    auto& engine = rig.screen->getEngine();
    for (int k = first; k < first + count; ++k)
    {
        const double at = originMs + k * kPulseMs + (k % 2 == 0 ? 0.5 : -0.5);
        while (rig.clock.nowMs() < at)
            rig.clock.setMs (std::min (at, std::max (engine.runDueWork(), rig.clock.nowMs() + 0.1)));
        rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock());
    }
}

SyncPanel& openPanel (ScreenRig& rig)
{
    rig.screen->showSyncPanel();
    auto* panel = dynamic_cast<SyncPanel*> (rig.dialogs.panel.get());
    EXPECT_NE (panel, nullptr);
    return *panel;
}

juce::String lampTip (ScreenRig& rig) { return rig.child<SyncIndicator> ("syncIndicator").getTooltip(); }
} // namespace

TEST (ClockHealthShown, ThePanelAndTheLampGiveTheTrackersFigures)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    engine.setVoiceDevice (engine.getVoice (0), "out-1", "Synth A");
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();

    // On the internal clock there is nothing to tell.
    auto& panel = openPanel (rig);
    EXPECT_TRUE (panel.getClockIn().getShownLines().isEmpty());
    EXPECT_TRUE (lampTip (rig).isEmpty());

    rig.chooseClockSource (3); // the first input, after Internal and Link
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    const double origin = rig.clock.nowMs() + 1.0;
    pulses (rig, origin, 0, 240);
    rig.tick();

    const auto lines = panel.getClockIn().getShownLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("Tracked tempo 120.00 BPM   jitter 0.5 ms")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith ("0 dropouts")) << lines[0];
    // Ten seconds: the drift needs a whole minute.
    EXPECT_TRUE (lines[0].contains ("drift " + juce::String::fromUTF8 ("\xe2\x80\x93"))) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (" 0.00 ms")) << lines[1]; // the manual timer sends on time
    EXPECT_EQ (lampTip (rig), "SYNC 120.00 BPM, jitter 0.5 ms, 0 dropouts");
    EXPECT_NEAR (engine.getTempo(), 120.0, 0.5) << "the follower's tempo, the readout's";

    // Half a second without pulses: a dropout, in the next reading.
    pulses (rig, origin, 264, 120);
    rig.tick();
    EXPECT_TRUE (panel.getClockIn().getShownLines()[0].endsWith ("1 dropout"));
    EXPECT_TRUE (lampTip (rig).endsWith ("1 dropout"));

    // Painted, the figures are ink on the panel.
    const auto image = WidgetPainting::paintComponent (panel, KestrineDesign::Palette::background);
    EXPECT_GT (image.getWidth(), 0);
}

TEST (ClockHealthShown, TheSmoothingToggleWritesTheEngine)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    ASSERT_FALSE (engine.isSmoothing());

    auto& toggle = openPanel (rig).getClockIn().getSmoothingToggle();
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_TRUE (toggle.getTooltip().contains ("evened out"));
    toggle.triggerClick();
    ScreenRig::settle();
    EXPECT_TRUE (engine.isSmoothing());

    // Opened again, it shows what the engine holds.
    EXPECT_TRUE (openPanel (rig).getClockIn().getSmoothingToggle().getToggleState());
}

TEST (ClockHealthShown, PulsesTooFastToPassOnAreCountedInThePanelAndTheLamp)
{
    // A sender gone wild: a pulse every 0.1 ms for 100 ms, followed with clock output on. About
    // one in 25 goes on (no faster than 1000 BPM); the others are counted where dropouts are.
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    engine.setClockOutput ("out-1", "Synth A", true, 0.0f);
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();
    auto& panel = openPanel (rig);
    rig.chooseClockSource (3);
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    rig.tick();
    EXPECT_TRUE (panel.getClockIn().getShownLines()[0].endsWith ("0 dropouts")) << "nothing dropped yet";

    const double origin = rig.clock.nowMs();
    for (int i = 0; i < 1000; ++i)
    {
        rig.clock.setMs (origin + i * 0.1);
        rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock());
    }
    rig.tick();

    const auto dropped = engine.getDroppedClockPulses();
    EXPECT_GE (dropped, 950u);
    EXPECT_LT (dropped, 1000u);
    const auto said = juce::String ((juce::int64) dropped) + " pulses too fast to pass on";
    EXPECT_TRUE (panel.getClockIn().getShownLines()[0].endsWith (said)) << panel.getClockIn().getShownLines()[0];
    EXPECT_TRUE (lampTip (rig).endsWith (", " + said)) << lampTip (rig);
}

TEST (ClockHealthShown, TheDriftIsWrittenInMillionthsOfTheIntervalAMinute)
{
    ClockHealth health;
    health.following = true;
    health.tracker.tracking = true;
    health.tracker.bpm = 120.37;
    for (const auto& [ppm, said] : { std::pair { -999.4, "drift -999 ppm/min" }, std::pair { 3.6, "drift +4 ppm/min" },
                                     std::pair { -0.2, "drift +0 ppm/min" } })
    {
        health.tracker.hasDrift = true;
        health.tracker.driftPpmPerMinute = ppm;
        const auto lines = ClockInSection::describe (health);
        ASSERT_EQ (lines.size(), 2);
        EXPECT_TRUE (lines[0].contains (said)) << lines[0];
    }
}

TEST (ClockStripShown, ItsScaleHoldsNearlyEverySampleInRoundSteps)
{
    const auto traceOf = [] (std::vector<float> values)
    {
        ClockTrace trace;
        for (size_t i = 0; i < values.size(); ++i)
            (i % 2 == 0 ? trace.arrivals : trace.lateness).push_back ({ (double) i, values[i] });
        return trace;
    };
    struct Case
    {
        const char* what;
        std::vector<float> values;
        double scale;
    };
    std::vector<float> withOutliers (98, 0.6f);
    withOutliers.push_back (40.0f);
    withOutliers.push_back (-45.0f);
    const Case cases[] = {
        { "nothing traced", {}, 1.0 },   { "well within a ms", { 0.3f, -0.2f, 0.04f }, 1.0 },
        { "one early pulse", { 0.2f, -1.5f }, 2.0 },
        { "4 ms", { 4.0f, 1.0f }, 5.0 },  { "7 ms", { -7.0f }, 10.0 },
        { "a rare late packet sits on the edge", withOutliers, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ClockStrip::scaleFor (traceOf (c.values)), c.scale) << c.what;

    // The newest at the right end, 10 s back at the left; late above the middle, clamped at the edge.
    const juce::Rectangle<float> lane (100.0f, 10.0f, 200.0f, 20.0f);
    EXPECT_EQ (ClockStrip::placeOf ({ 5000.0, 0.0f }, 5000.0, 2.0, lane), juce::Point<float> (300.0f, 20.0f));
    EXPECT_EQ (ClockStrip::placeOf ({ 0.0, 1.0f }, 5000.0, 2.0, lane), juce::Point<float> (200.0f, 15.0f));
    EXPECT_EQ (ClockStrip::placeOf ({ -5000.0, -9.0f }, 5000.0, 2.0, lane), juce::Point<float> (100.0f, 30.0f));
}

TEST (ClockStripShown, ThePanelDrawsTheClocksLastSecondsAndLooksAgainOnlyWhenItChanged)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    engine.setVoiceDevice (engine.getVoice (0), "out-1", "Synth A");
    rig.devices.addInput ("in-1", "Clock One");
    rig.tick();
    auto& panel = openPanel (rig);
    auto& strip = panel.getClockIn().getStrip();
    EXPECT_FALSE (strip.isVisible()) << "on the internal clock";

    rig.chooseClockSource (3);
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    pulses (rig, rig.clock.nowMs() + 1.0, 0, 240);
    rig.tick();

    EXPECT_TRUE (strip.isVisible());
    const auto& trace = strip.getTrace();
    ASSERT_GT (trace.arrivals.size(), 200u);
    EXPECT_FALSE (trace.lateness.empty());
    EXPECT_EQ (strip.getScaleMs(), 1.0); // +-0.5 ms in turn
    EXPECT_FALSE (strip.refresh()) << "nothing new: nothing to draw";

    rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock());
    EXPECT_TRUE (strip.refresh());

    // Painted: the newest pulse in the clock's lane, our notes in theirs.
    const auto image = WidgetPainting::paintComponent (strip, KestrineDesign::Palette::background);
    const auto newest = ClockStrip::placeOf (trace.arrivals.back(), trace.nowMs, strip.getScaleMs(), strip.getLaneArea (0));
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (newest.x), juce::roundToInt (newest.y)), ClockStrip::kArrivalColour);
    const auto note = ClockStrip::placeOf (trace.lateness.back(), trace.nowMs, strip.getScaleMs(), strip.getLaneArea (1));
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (note.x), juce::roundToInt (note.y)), ClockStrip::kLatenessColour);
}
