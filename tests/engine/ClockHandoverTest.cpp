// A followed MIDI clock that stops without a Stop (a pulled cable) and comes back: the voices and
// the clock output carry on at the tempo followed, the lamp says "lost" only after the time-out,
// and the pulses that come back go on with the count.
#include "engine/ClockHandover.h"
#include "tests/support/EngineRig.h"
#include "tests/support/FollowingDrumMachine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kFollowedBpm = 132.0, kStoredBpm = 150.0;
constexpr double kPulseMs = 2500.0 / kFollowedBpm;

/** A 1/16 voice on dev-b, clock output on dev-a, following a 132 BPM clock from its Start for
    four beats; the stored tempo is 150. */
struct FollowedRig
{
    FollowedRig()
    {
        rig.makeSteady (0, "dev-b");
        rig.engine->getVoice (0)->division = 4;
        rig.engine->setTempo ((float) kStoredBpm);
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.feed (juce::MidiMessage::midiStart());
        rig.feedTicks (96, kPulseMs);
    }

    std::vector<double> noteTimes() const
    {
        std::vector<double> times;
        for (const auto& s : rig.noteOns())
            times.push_back (s.timeMs);
        return times;
    }

    FollowingDrumMachine machine() const
    {
        FollowingDrumMachine m;
        m.takeFrom (rig.devices.getSent(), "dev-a", 0);
        return m;
    }

    EngineRig rig;
};
} // namespace

TEST (ClockHandover, APulledCableIsCarriedOnAtTheTempoFollowedAndTheLampWaitsForTheTimeOut)
{
    FollowedRig f;
    const double lastPulse = f.rig.clock.nowMs() - kPulseMs;
    f.rig.playFor (1900.0 - kPulseMs);
    EXPECT_FALSE (f.rig.engine->isClockLost()) << "the lamp waits for the time-out";
    f.rig.playFor (400.0);
    EXPECT_TRUE (f.rig.engine->isClockLost());
    EXPECT_NEAR (f.rig.engine->getTempo(), kFollowedBpm, 0.01) << "the tempo followed, not the one stored";
    f.rig.playFor (1000.0);

    // No silence: a step every sixth pulse interval from the last followed one on, the first
    // missing one's when it counts as missing, every one of them on the drum machine's sixteenth.
    const auto notes = f.noteTimes();
    const auto machine = f.machine();
    int carried = 0;
    for (size_t i = 1; i < notes.size(); ++i)
    {
        if (notes[i] <= lastPulse)
            continue;
        ++carried;
        EXPECT_LE (notes[i] - notes[i - 1], 6.0 * kPulseMs + ClockHandover::kMissingAfterPulses * kPulseMs) << i;
        EXPECT_TRUE (machine.sixteenthAt (notes[i], 0.1).has_value()) << "note " << i << " off the sixteenths";
    }
    EXPECT_NEAR (carried, 3300.0 / (6.0 * kPulseMs), 2.0);
    EXPECT_TRUE (machine.isRunning());
    EXPECT_TRUE (machine.getStops().empty()) << "the drum machine was stopped";
}

TEST (ClockHandover, PulsesComingBackWithoutAStartGoOnWithTheCountAndAStartRestarts)
{
    for (const double pauseMs : { 200.0, 2500.0 }) // carried on only, and lost for a while
    {
        SCOPED_TRACE (pauseMs);
        FollowedRig f;
        f.rig.playFor (pauseMs);
        f.rig.clock.advanceMs (0.3 * kPulseMs); // the sender is out of our phase a little
        f.rig.feedTicks (96, kPulseMs);
        EXPECT_FALSE (f.rig.engine->isClockLost());

        // Each pulse number once, no two at once and no hole, and the steps on the sixteenths.
        const auto machine = f.machine();
        const auto& pulses = machine.getPulses();
        for (size_t i = 1; i < pulses.size(); ++i)
        {
            EXPECT_EQ (pulses[i].index, pulses[i - 1].index + 1);
            EXPECT_GE (pulses[i].timeMs - pulses[i - 1].timeMs, 0.5 * kPulseMs) << "pulse " << pulses[i].index;
            EXPECT_LE (pulses[i].timeMs - pulses[i - 1].timeMs, 1.5 * kPulseMs) << "pulse " << pulses[i].index;
        }
        for (const double note : f.noteTimes())
            EXPECT_TRUE (machine.sixteenthAt (note, 0.1).has_value()) << "note at " << note;

        // The sender's Start: the count and the pattern start again.
        f.rig.devices.clearSent();
        f.rig.feed (juce::MidiMessage::midiStart());
        f.rig.feedTicks (12, kPulseMs);
        ASSERT_FALSE (f.rig.noteOns().empty());
        EXPECT_EQ (f.rig.noteOns().front().message.getNoteNumber(), 61) << "the first step after the Start";
        FollowingDrumMachine restarted;
        restarted.takeFrom (f.rig.devices.getSent(), "dev-a", 0);
        ASSERT_FALSE (restarted.getPulses().empty());
        EXPECT_EQ (restarted.getPulses().front().index, 0);
    }
}

TEST (ClockHandover, PlayOnARunningFollowedClockWaitsForTheFollowersNextSixteenth)
{
    // A Stop and Play of ours while the sender plays on (a file loaded mid-song): the drum machine
    // on our output counts the sender's pulses through it, so the voices must not start on the
    // tick of the press.
    for (const int ticksStopped : { 1, 3, 5, 6 })
    {
        FollowedRig f;
        f.rig.engine->stop();
        f.rig.feedTicks (ticksStopped, kPulseMs);
        f.rig.engine->start();
        const auto before = f.rig.noteOns().size();
        f.rig.feedTicks (36, kPulseMs);

        const auto machine = f.machine();
        const auto ons = f.rig.noteOns();
        ASSERT_GE (ons.size(), before + 5) << ticksStopped << " ticks stopped";
        for (size_t k = before; k < ons.size(); ++k)
            EXPECT_TRUE (machine.sixteenthAt (ons[k].timeMs, 0.1).has_value())
                << "note " << k << " at " << ons[k].timeMs << ", " << ticksStopped << " ticks stopped";
    }
}

TEST (ClockHandover, ATempoChangeBeginsAfterThePulsesANegativeOffsetSentAhead)
{
    // An output 20 ms early has sent pulses belonging to after the change: the new tempo starts
    // after them, so no interval is longer than the slower tempo's nor shorter than the faster's.
    for (const auto& [fromBpm, toBpm] : { std::pair { 240.0, 60.0 }, std::pair { 60.0, 240.0 } })
    {
        EngineRig rig;
        rig.makeSteady (0, "dev-b");
        rig.engine->setTempo ((float) fromBpm);
        rig.engine->setClockOutput ("dev-a", "Device A", true, -20.0f);
        rig.engine->start();
        rig.playFor (1003.0);
        rig.engine->setTempo ((float) toBpm);
        rig.playFor (1500.0);

        FollowingDrumMachine machine;
        machine.takeFrom (rig.devices.getSent(), "dev-a", 0);
        const auto& pulses = machine.getPulses();
        ASSERT_GT (pulses.size(), 48u);
        const double shortest = 2500.0 / std::max (fromBpm, toBpm), longest = 2500.0 / std::min (fromBpm, toBpm);
        for (size_t k = 1; k < pulses.size(); ++k)
        {
            const double interval = pulses[k].timeMs - pulses[k - 1].timeMs;
            EXPECT_GE (interval, shortest - 1.0e-6) << "pulse " << k << ", " << fromBpm << " to " << toBpm;
            EXPECT_LE (interval, longest + 1.0e-6) << "pulse " << k << ", " << fromBpm << " to " << toBpm;
        }
    }
}
