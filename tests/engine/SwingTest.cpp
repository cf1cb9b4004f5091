// Swing on every clock: the voice's odd slots (counted from the start of its grid) move later by
// (swing - 50 %) x 2 x the step length, on the internal clock, a followed MIDI clock (raw and
// smoothed) and a session's beat timeline; the clock given out stays straight.
#include "engine/Swing.h"
#include "tests/support/EngineRig.h"
#include "tests/support/FakeSessionTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kSixteenth = 4; // division index of "1/16": 6 ticks a step

enum class Source
{
    internal,
    midiRaw,
    midiSmoothed,
    link
};

const char* nameOf (Source c)
{
    switch (c)
    {
        case Source::internal:
            return "internal";
        case Source::midiRaw:
            return "MIDI clock";
        case Source::midiSmoothed:
            return "MIDI clock, smoothed";
        case Source::link:
            return "Link";
    }
    return "";
}

/** Where step k of a 1/16 voice falls, in sixteenths after its first step. */
double expectedSixteenths (int k, float swing) { return (double) k + Swing::offset (k, 1.0, swing); }
} // namespace

TEST (Swing, OffsetsOnlyOddSlotsByTheSwingOfTheirStep)
{
    struct Case
    {
        float swing;
        double oddOffset; // of a step 1.0 long
    };
    for (const auto& c : { Case { 0.5f, 0.0 }, Case { 0.54f, 0.08 }, Case { 0.66f, 0.32 }, Case { 0.75f, 0.5 },
                           Case { 0.9f, 0.5 }, Case { 0.2f, 0.0 }, Case { std::nanf (""), 0.0 } })
    {
        for (std::int64_t slot : { 0, 1, 2, 3, 1000001, -1 })
        {
            const double expected = (slot & 1) != 0 ? c.oddOffset : 0.0;
            EXPECT_NEAR (Swing::offset (slot, 1.0, c.swing), expected, 1.0e-6) << c.swing << " slot " << slot;
            EXPECT_NEAR (Swing::offset (slot, 125.0, c.swing), 125.0 * expected, 1.0e-4);
        }
        // A pair keeps its length: the long step and the short one make two straight ones.
        EXPECT_NEAR (Swing::span (0, 125.0, c.swing) + Swing::span (1, 125.0, c.swing), 250.0, 1.0e-9);
        EXPECT_NEAR (Swing::span (0, 125.0, c.swing), 125.0 * (1.0 + c.oddOffset), 1.0e-4);
    }
}

TEST (Swing, EachStepFallsOnItsSwungPlaceOnEveryClock)
{
    // The classic shuffle: 54 % to 75 % is 2/96 to 12/96 of a beat for every second sixteenth.
    for (float swing : { 0.5f, 0.54f, 0.66f, 0.75f })
    {
        for (Source source : { Source::internal, Source::midiRaw, Source::midiSmoothed, Source::link })
        {
            SCOPED_TRACE (testing::Message() << "swing " << swing << ", " << nameOf (source));
            FakeSessionTimeline session (120.0, 1000.0, 0.0);
            EngineRig rig;
            rig.makeSteady (0);
            auto& voice = *rig.engine->getVoice (0);
            voice.division = kSixteenth;
            voice.rhythm.swing = swing;
            rig.engine->setClockOutput ("dev-b", "Device B", true, 0.0f);

            const double sixteenthMs = 125.0; // 120 BPM everywhere
            double firstMs = 0.0;
            size_t settled = 0; // steps before the smoothing's line is fitted are left out

            if (source == Source::internal || source == Source::link)
            {
                if (source == Source::link)
                {
                    rig.engine->setSessionTimeline (&session);
                    rig.engine->setClockSource (ClockSource::Link);
                }
                rig.engine->setTempo (120.0f);
                rig.engine->start();
                rig.playFor (8000.0); // a session starts on one of its next bars
            }
            else
            {
                rig.engine->setSmoothing (source == Source::midiSmoothed);
                rig.engine->setClockSource (ClockSource::MidiClock);
                // A steady sender; the timer's work runs in between as the timer thread would, at
                // the times it asks for.
                rig.feed (juce::MidiMessage::midiStart());
                for (int pulse = 0; pulse < 24 * 8; ++pulse)
                {
                    rig.playFor (pulse == 0 ? 10.0 : EngineRig::kTickMs120);
                    rig.feed (juce::MidiMessage::midiClock());
                }
                // It stops with a Stop: a sender that falls silent without one is carried on.
                rig.playFor (EngineRig::kTickMs120);
                rig.feed (juce::MidiMessage::midiStop());
                rig.playFor (200.0);
                settled = source == Source::midiSmoothed ? 16 : 0;
            }

            const auto ons = rig.noteOns (1);
            ASSERT_GE (ons.size(), 28u);
            firstMs = ons.front().timeMs;
            // Step 0 is on a straight slot (the grid's first), so it anchors the rest.
            for (size_t k = settled; k < ons.size(); ++k)
            {
                const double late = ons[k].timeMs - firstMs - expectedSixteenths ((int) k, swing) * sixteenthMs;
                EXPECT_NEAR (late, 0.0, 0.05) << "step " << k;
            }

            // The clock given out stays straight: pulses every 1/24 beat.
            std::vector<double> pulses;
            for (const auto& s : rig.devices.getSent())
                if (s.message.isMidiClock() && s.deviceIdentifier == "dev-b")
                    pulses.push_back (s.timeMs);
            for (size_t p = 1; p < pulses.size(); ++p)
                EXPECT_NEAR (pulses[p] - pulses[p - 1], 500.0 / 24.0, 0.05) << "pulse " << p;
        }
    }
}

TEST (Swing, ATempoChangeInsideAPairSwingsTheStepsAtTheNewTempo)
{
    for (float swing : { 0.54f, 0.66f, 0.75f })
    {
        SCOPED_TRACE (testing::Message() << "swing " << swing);
        EngineRig rig;
        rig.makeSteady (0);
        auto& voice = *rig.engine->getVoice (0);
        voice.division = kSixteenth;
        voice.rhythm.swing = swing;
        rig.engine->setTempo (120.0f);
        rig.engine->start();
        rig.playFor (1060.0); // into the long step of a pair (the even slot 8 at 1000 ms)
        rig.engine->setTempo (90.0f);
        const auto before = rig.noteOns (1).size();
        rig.playFor (4000.0);

        const auto ons = rig.noteOns (1);
        ASSERT_GE (ons.size(), before + 20);
        // After the change, consecutive steps alternate between the long and the short step of a
        // pair at 90 BPM, and every pair lasts two straight sixteenths.
        const double step = 60000.0 / 90.0 / 4.0;
        const double longStep = Swing::span (0, step, swing), shortStep = Swing::span (1, step, swing);
        for (size_t k = before + 1; k + 1 < ons.size(); ++k)
        {
            const double gap = ons[k + 1].timeMs - ons[k].timeMs;
            const double previous = ons[k].timeMs - ons[k - 1].timeMs;
            EXPECT_TRUE (std::abs (gap - longStep) < 0.05 || std::abs (gap - shortStep) < 0.05) << "step " << k;
            if (k > before + 1)
            {
                EXPECT_NEAR (gap + previous, 2.0 * step, 0.05) << "step " << k;
            }
        }
    }
}

TEST (Swing, HumanizeAddsToSwing)
{
    // With humanize, each step leaves within humanize's ±40 ms of its swung place (not of its straight one).
    EngineRig rig;
    rig.makeSteady (0);
    auto& voice = *rig.engine->getVoice (0);
    voice.division = 2; // 1/4: 500 ms, room for both
    voice.rhythm.swing = 0.75f;
    voice.humanize = 1.0f;
    rig.engine->setTempo (120.0f);
    rig.engine->start();
    const double startMs = rig.clock.nowMs();
    rig.playFor (20000.0);

    const auto ons = rig.noteOns (1);
    ASSERT_GE (ons.size(), 30u);
    double oddSum = 0.0, evenSum = 0.0;
    int odd = 0, even = 0;
    for (size_t k = 1; k < ons.size(); ++k)
    {
        const double late = ons[k].timeMs - startMs - 500.0 * (double) k;
        EXPECT_NEAR (late, Swing::offset ((int) k, 500.0, 0.75f), 40.0 + 1.0e-6) << "step " << k;
        ((k & 1) != 0 ? oddSum : evenSum) += late;
        ++((k & 1) != 0 ? odd : even);
    }
    // On average the odd steps are 250 ms late, the even ones on time.
    EXPECT_NEAR (oddSum / odd, 250.0, 15.0);
    EXPECT_NEAR (evenSum / even, 0.0, 15.0);
}
