// A jittery master followed with smoothing: the clock passed on is made anew on the tracker's
// line, so the gear behind Zendrel gets a clean clock with the master's count and transport.
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kOffsetB = 20.0; // dev-b's offset; dev-a has none

/** One message as the master sent it or as an output passed it on. */
struct ClockEvent
{
    double timeMs;
    int status;
};

/** A master at 120 BPM whose pulses are off their grid by Gaussian jitter (seeded): Start, 20
    beats, Stop shortly after a pulse, a beat of clock while stopped, Song Position Pointer and
    Continue, 20 beats, Stop. Each pulse's grid time is kept. */
struct JitteryMaster
{
    double sigmaMs = 1.0;
    std::uint32_t seed = 7;
    std::vector<ClockEvent> sent;
    std::vector<double> pulseGridMs; // for each pulse sent

    void play (EngineRig& rig)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> jitter (0.0, sigmaMs);
        const double interval = EngineRig::kTickMs120;
        double gridMs = rig.clock.nowMs() + 10.0;

        const auto message = [&] (const juce::MidiMessage& m, double atMs)
        {
            rig.playFor (std::max (0.0, atMs - rig.clock.nowMs()));
            sent.push_back ({ rig.clock.nowMs(), m.getRawData()[0] });
            rig.feed (m);
        };
        const auto pulses = [&] (int count)
        {
            for (int k = 0; k < count; ++k, gridMs += interval)
            {
                pulseGridMs.push_back (gridMs);
                message (juce::MidiMessage::midiClock(), gridMs + jitter (random));
            }
        };

        message (juce::MidiMessage::midiStart(), gridMs - 1.0);
        pulses (24 * 20);
        message (juce::MidiMessage::midiStop(), rig.clock.nowMs() + 3.0);
        pulses (24);
        message (juce::MidiMessage::songPositionPointer (32), rig.clock.nowMs() + 3.0);
        message (juce::MidiMessage::midiContinue(), rig.clock.nowMs() + 3.0);
        pulses (24 * 20);
        message (juce::MidiMessage::midiStop(), rig.clock.nowMs() + 3.0);
        rig.playFor (100.0);
    }
};

std::vector<ClockEvent> clockOf (const EngineRig& rig, const juce::String& device)
{
    std::vector<ClockEvent> events;
    for (const auto& s : rig.devices.getSent())
    {
        const int status = s.message.getRawData()[0];
        if (s.deviceIdentifier == device
            && (status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC || status == 0xF2))
            events.push_back ({ s.message.getTimeStamp(), status });
    }
    return events;
}

/** The statuses with each run of pulses written as its length: the count and the order at once. */
std::vector<int> shapeOf (const std::vector<ClockEvent>& events)
{
    std::vector<int> shape;
    int run = 0;
    for (const auto& e : events)
    {
        if (e.status == 0xF8)
        {
            ++run;
            continue;
        }
        shape.push_back (run);
        shape.push_back (-e.status);
        run = 0;
    }
    shape.push_back (run);
    return shape;
}

std::vector<double> pulseTimes (const std::vector<ClockEvent>& events)
{
    std::vector<double> times;
    for (const auto& e : events)
        if (e.status == 0xF8)
            times.push_back (e.timeMs);
    return times;
}

/** The SD of the intervals between pulses [first, last) of each run, runs given by their pulse ranges. */
double intervalSd (const std::vector<double>& pulses, const std::vector<std::pair<size_t, size_t>>& ranges)
{
    std::vector<double> intervals;
    for (const auto& [first, last] : ranges)
        for (size_t i = first + 1; i < last && i < pulses.size(); ++i)
            intervals.push_back (pulses[i] - pulses[i - 1]);
    const double mean = std::accumulate (intervals.begin(), intervals.end(), 0.0) / (double) intervals.size();
    double squares = 0.0;
    for (double d : intervals)
        squares += (d - mean) * (d - mean);
    return std::sqrt (squares / (double) intervals.size());
}
} // namespace

TEST (FollowedClockRegeneration, SmoothedTheForwardedClockIsCleanWithTheMastersCountAndOrder)
{
    // Smoothed, the pulses go on the fitted grid once the line has a beat: their intervals vary
    // far less than the master's (whose SD here is about 1.4 ms). Raw, they go at arrival as ever.
    constexpr double kCleanSdMs = 0.25;
    // A beat after each restart of the line: at Start, and at Continue after the stopped pulses.
    const std::vector<std::pair<size_t, size_t>> settled = { { 48, 480 }, { 504 + 48, 984 } };

    for (const bool smoothing : { false, true })
    {
        SCOPED_TRACE (smoothing ? "smoothed" : "raw");
        EngineRig rig;
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        rig.engine->setClockOutput ("dev-b", "Device B", true, (float) kOffsetB);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.engine->setSmoothing (smoothing);
        rig.devices.clearSent();

        JitteryMaster master;
        master.play (rig);
        const auto input = pulseTimes (master.sent);
        const double inputSd = intervalSd (input, settled);
        ASSERT_GT (inputSd, 4.0 * kCleanSdMs) << "the master is not jittery";

        for (const auto& [device, offset] : { std::pair { "dev-a", 0.0 }, std::pair { "dev-b", kOffsetB } })
        {
            SCOPED_TRACE (device);
            const auto out = clockOf (rig, device);
            EXPECT_EQ (shapeOf (out), shapeOf (master.sent)) << "count or order differs";
            const auto pulses = pulseTimes (out);
            ASSERT_EQ (pulses.size(), input.size());
            const double sd = intervalSd (pulses, settled);
            std::printf ("%s %s: interval SD %.3f ms, the master's %.3f ms\n", smoothing ? "smoothed" : "raw", device,
                         sd, inputSd);

            if (! smoothing)
            {
                for (size_t k = 0; k < pulses.size(); ++k)
                    ASSERT_NEAR (pulses[k], input[k] + offset, 1.0e-9) << "pulse " << k;
                continue;
            }

            EXPECT_LT (sd, kCleanSdMs);
            // On the master's grid plus the offset, well inside its jitter.
            for (const auto& [first, last] : settled)
                for (size_t k = first; k < last; ++k)
                    ASSERT_NEAR (pulses[k], master.pulseGridMs[k] + offset, 1.5) << "pulse " << k;
        }
    }
}

TEST (FollowedClockRegeneration, SmoothingSwitchedWhilePlayingKeepsTheCount)
{
    // On and off again while the master plays: one pulse passed on for each it sends, never two
    // closer than half an interval (those given ahead are not given again when they arrive).
    EngineRig rig;
    rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.devices.clearSent();
    rig.feed (juce::MidiMessage::midiStart());
    int fed = 0;
    for (const bool smoothing : { false, true, false, true })
    {
        rig.engine->setSmoothing (smoothing);
        rig.feedTicks (24 * 3);
        fed += 24 * 3;
    }
    // The master stops before its next pulse: one given ahead of it is taken back.
    rig.feed (juce::MidiMessage::midiClock());
    ++fed;
    rig.playFor (3.0);
    rig.feed (juce::MidiMessage::midiStop());
    rig.playFor (50.0);

    const auto pulses = pulseTimes (clockOf (rig, "dev-a"));
    ASSERT_EQ ((int) pulses.size(), fed);
    for (size_t i = 1; i < pulses.size(); ++i)
        EXPECT_GE (pulses[i] - pulses[i - 1], 0.5 * EngineRig::kTickMs120) << "pulse " << i;
}

TEST (FollowedClockRegeneration, APulseGivenAheadOfAStopIsNotGivenAgain)
{
    // Smoothed at offset 0 a pulse goes at its fitted time, before its own arrives. When the
    // master's Stop comes after that time instead, the pulse stays sent: the master's next is not
    // passed on, so the count stays the master's; after a Start the follower counts afresh and
    // gets every pulse.
    EngineRig rig;
    rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.engine->setSmoothing (true);
    rig.devices.clearSent();

    std::vector<ClockEvent> input;
    const auto send = [&] (const juce::MidiMessage& m, double afterMs)
    {
        input.push_back ({ rig.clock.nowMs(), m.getRawData()[0] });
        rig.feed (m);
        rig.playFor (afterMs);
    };
    send (juce::MidiMessage::midiStart(), 1.0);
    for (int k = 0; k < 48; ++k)
        send (juce::MidiMessage::midiClock(), EngineRig::kTickMs120);
    send (juce::MidiMessage::midiStop(), 5.0); // just after pulse 48 went at its fitted time
    for (int k = 0; k < 3; ++k)
        send (juce::MidiMessage::midiClock(), EngineRig::kTickMs120);
    send (juce::MidiMessage::midiStart(), 1.0);
    for (int k = 0; k < 30; ++k)
        send (juce::MidiMessage::midiClock(), k + 1 < 30 ? EngineRig::kTickMs120 : 3.0);
    send (juce::MidiMessage::midiStop(), 50.0);

    const std::vector<int> expected = { 0, -0xFA, 49, -0xFC, 2, -0xFA, 30, -0xFC, 0 };
    EXPECT_EQ (shapeOf (clockOf (rig, "dev-a")), expected);
    EXPECT_EQ (pulseTimes (clockOf (rig, "dev-a")).size(), pulseTimes (input).size());
}
