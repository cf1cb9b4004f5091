// Smoothing under a followed MIDI clock, on the manual clock: a sender whose pulses wander around
// its grid, with now and then a late one, as a USB interface delivers them.
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace
{
constexpr int kSixteenth = 4; // division index of "1/16": 6 ticks a step

/** Plays a jittered clock into the rig: Start, then `pulses` pulses of a `bpm` grid, each off it by
    Gaussian jitter of `sigmaMs` and 1 % of them 5 ms late; the timer's work runs in between as the
    timer thread would. `beforePulse` (k) runs before pulse k is fed. */
struct JitteredSender
{
    double bpm = 120.0, sigmaMs = 1.0;
    int pulses = 960;
    std::uint32_t seed = 3;
    std::vector<double> ideal, arrivals;

    template <typename BeforePulse>
    void play (EngineRig& rig, BeforePulse beforePulse)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> jitter (0.0, sigmaMs);
        std::uniform_real_distribution<double> chance (0.0, 1.0);
        const double interval = 60000.0 / (bpm * 24.0);
        const double t0 = rig.clock.nowMs() + 10.0;

        rig.feed (juce::MidiMessage::midiStart());
        for (int k = 0; k < pulses; ++k)
        {
            ideal.push_back (t0 + k * interval);
            arrivals.push_back (ideal.back() + jitter (random) + (chance (random) < 0.01 ? 5.0 : 0.0));
            rig.playFor (arrivals.back() - rig.clock.nowMs());
            beforePulse (k);
            rig.feed (juce::MidiMessage::midiClock());
        }
        rig.playFor (100.0);
    }
};

/** The note-on times of one channel, in order. */
std::vector<double> noteTimes (const EngineRig& rig, int channel)
{
    std::vector<double> times;
    for (const auto& sent : rig.noteOns (channel))
        times.push_back (sent.timeMs);
    return times;
}
} // namespace

TEST (ClockSmoothing, StepsLandOnTheSendersGridWithoutItsJitter)
{
    // Each step of a 1/16 voice belongs to every 6th pulse. Raw, it leaves at its pulse's arrival
    // plus the offset and so carries the jitter; smoothed, once the tracker has a few beats of
    // line, it leaves on the sender's grid plus the offset, and with a negative offset before its
    // pulse arrives.
    constexpr int kSettledPulses = 192;
    const float offsets[] = { 0.0f, 20.0f, -10.0f, -35.0f };

    for (float offset : offsets)
    {
        for (bool smoothing : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "offset " << offset << (smoothing ? " smoothed" : " raw"));
            EngineRig rig;
            rig.makeSteady (0);
            rig.engine->getVoice (0)->division = kSixteenth;
            rig.engine->setSyncOffsetMs (offset);
            rig.engine->setSmoothing (smoothing);
            rig.engine->setClockSource (ClockSource::MidiClock);

            JitteredSender sender;
            sender.play (rig, [] (int) {});
            const auto times = noteTimes (rig, 1);
            const size_t steps = (size_t) (sender.pulses - 1) / 6 + 1;
            ASSERT_GE (times.size(), steps); // no step dropped
            ASSERT_LE (times.size(), steps + 1); // none doubled (one may be decided ahead)

            double worst = 0.0;
            for (size_t n = kSettledPulses / 6; n < steps; ++n)
            {
                const size_t pulse = 6 * n;
                worst = std::max (worst, std::abs (times[n] - (sender.ideal[pulse] + offset)));
                if (smoothing && offset < 0.0f)
                {
                    EXPECT_LT (times[n], sender.arrivals[pulse]) << "step " << n;
                }
            }

            if (smoothing)
            {
                EXPECT_LT (worst, 0.75);
            }
            else
            {
                EXPECT_GT (worst, 1.5); // the jitter was there to remove
            }
        }
    }
}

TEST (ClockSmoothing, SwitchingWhilePlayingDropsNoStepAndLeavesNoNoteSounding)
{
    // Three voices at 1/32, 1/16 and 1/8; smoothing goes on and off every 37 pulses, which moves
    // how far ahead the steps are decided. Every voice still steps once a step, and after Stop
    // nothing sounds.
    const float offsets[] = { 0.0f, -25.0f, 30.0f };

    for (float offset : offsets)
    {
        SCOPED_TRACE (testing::Message() << "offset " << offset);
        EngineRig rig;
        rig.engine->addVoice();
        rig.engine->addVoice();
        const int divisions[] = { 5, kSixteenth, 3 };
        for (int i = 0; i < 3; ++i)
        {
            rig.makeSteady (i, "dev-a", i + 1);
            rig.engine->getVoice (i)->division = divisions[i];
        }
        rig.engine->setSyncOffsetMs (offset);
        rig.engine->setClockSource (ClockSource::MidiClock);

        JitteredSender sender;
        sender.sigmaMs = 0.5;
        sender.pulses = 600;
        sender.play (rig,
                     [&rig] (int k)
                     {
                         if (k % 37 == 36)
                             rig.engine->setSmoothing (! rig.engine->isSmoothing());
                     });

        for (int i = 0; i < 3; ++i)
        {
            const int ticks = ticksPerStep (divisions[i]);
            const double stepMs = ticks * 60000.0 / (sender.bpm * 24.0);
            const auto times = noteTimes (rig, i + 1);
            ASSERT_GE (times.size(), (size_t) ((sender.pulses - 1) / ticks + 1)) << "voice " << i;

            // The first step, decided on the Start's first pulse, can only be late; from the second on
            // every step is one step after the one before.
            for (size_t n = 2; n < times.size(); ++n)
            {
                const double gap = times[n] - times[n - 1];
                EXPECT_GT (gap, 0.5 * stepMs) << "voice " << i << ", step " << n;
                EXPECT_LT (gap, 1.5 * stepMs) << "voice " << i << ", step " << n;
            }
        }

        rig.feed (juce::MidiMessage::midiStop());
        rig.playFor (100.0);
        EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
        EXPECT_TRUE (rig.pool->getSoundingNotes().empty());
    }
}

TEST (ClockSmoothing, SavedInTheSyncObjectOnlyWhenOn)
{
    EngineRig fresh;
    const auto freshLine = juce::JSON::toString (fresh.engine->getState(), true);
    EXPECT_FALSE (freshLine.contains ("smoothing"));
    EXPECT_FALSE (freshLine.contains ("\"sync\""));

    EngineRig saved;
    saved.engine->setSmoothing (true);
    const auto line = juce::JSON::toString (saved.engine->getState(), true);
    EXPECT_TRUE (line.contains ("\"smoothing\": true"));

    EngineRig loaded;
    loaded.engine->setState (juce::JSON::parse (line));
    EXPECT_TRUE (loaded.engine->isSmoothing());
    EXPECT_EQ (juce::JSON::toString (loaded.engine->getState(), true), line);

    // A set-up without it turns smoothing off, as every other sync setting goes back to its default.
    loaded.engine->setState (juce::JSON::parse (freshLine));
    EXPECT_FALSE (loaded.engine->isSmoothing());
}

TEST (ClockSmoothing, ABurstAfterAStalledSenderLosesNoStep)
{
    // The sender (or its interface) stalls for a few pulses and then delivers them at once: the
    // line that burst would give must not throw the look-ahead far into the future, where the
    // voices would wait for hundreds of pulses.
    EngineRig rig;
    rig.makeSteady (0);
    rig.engine->getVoice (0)->division = kSixteenth;
    rig.engine->setSmoothing (true);
    rig.engine->setClockSource (ClockSource::MidiClock);

    JitteredSender sender;
    sender.sigmaMs = 0.0;
    sender.pulses = 700;
    sender.play (rig,
                 [&rig] (int k)
                 {
                     // Pulses 300 .. 307 come in one burst, 1 us apart, at the last one's time.
                     if (k >= 300 && k < 307)
                         rig.clock.advanceMs (-(307 - k) * EngineRig::kTickMs120 + 0.001);
                 });

    const auto times = noteTimes (rig, 1);
    EXPECT_GE (times.size(), (size_t) (sender.pulses / 6 - 2));
    for (size_t n = 2; n < times.size(); ++n)
        EXPECT_LT (times[n] - times[n - 1], 2.5 * 6 * EngineRig::kTickMs120) << "step " << n;
}
