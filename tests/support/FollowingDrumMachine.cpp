/*
 * Turns a stream of raw MIDI messages into the state of a clock follower. takeFrom picks one
 * device's delivered messages out of a recording and hands them to feed, which moves the running
 * flag and the position and appends to the time lists. sixteenthAt and getTempoEstimate only read
 * those lists, so messages must be fed in time order.
 */
#include "tests/support/FollowingDrumMachine.h"

#include <algorithm>
#include <cmath>

void FollowingDrumMachine::feed (const juce::MidiMessage& message, double timeMs)
{
    const auto* raw = message.getRawData();
    if (message.getRawDataSize() < 1)
        return;

    switch (raw[0])
    {
        case 0xF8:
            allPulseTimes.push_back (timeMs);
            // The position goes up after it is stored, so the first pulse after a Start carries
            // index 0.
            if (running)
                pulses.push_back ({ timeMs, position++ });
            break;
        case 0xFA:
            running = true;
            position = 0;
            break;
        case 0xFB:
            running = true;
            break;
        case 0xFC:
            if (running)
                stops.push_back (timeMs);
            running = false;
            break;
        // Data bytes 4 and 1 make 4 + 128 = 132 sixteenths, so the position becomes 792 pulses.
        case 0xF2:
            // A machine takes a position only while stopped, as drum machines do.
            if (! running && message.getRawDataSize() >= 3)
                position = (std::int64_t) ((raw[1] & 0x7F) | ((raw[2] & 0x7F) << 7)) * kPulsesPerSixteenth;
            break;
        default:
            break;
    }
}

size_t FollowingDrumMachine::takeFrom (const std::vector<RecordingMidiDevices::Sent>& sent, const juce::String& device,
                                       size_t from)
{
    for (; from < sent.size(); ++from)
        if (sent[from].delivered && sent[from].deviceIdentifier == device)
            feed (sent[from].message, sent[from].timeMs);

    return from;
}

std::optional<FollowingDrumMachine::Pulse> FollowingDrumMachine::sixteenthAt (double timeMs, double toleranceMs) const
{
    // The counted pulses are in time order: the last one not after the time (give or take the
    // tolerance) starts the step the time lies in, when it is on the grid.
    const auto after = std::upper_bound (pulses.begin(), pulses.end(), timeMs + toleranceMs,
                                         [] (double t, const Pulse& p) { return t < p.timeMs; });
    if (after == pulses.begin())
        return std::nullopt;

    const auto& pulse = *(after - 1);
    // With a tolerance of 2 ms, a time of 1000 accepts a pulse from 998 to 1002, and only at an
    // index such as 0, 6 or 12.
    if (pulse.index % kPulsesPerSixteenth != 0 || std::abs (pulse.timeMs - timeMs) > toleranceMs)
        return std::nullopt;

    return pulse;
}

std::optional<double> FollowingDrumMachine::getTempoEstimate() const
{
    // 24 intervals need 25 times. A span of 500 ms gives 60000 * 24 / (500 * 24) = 120 BPM.
    constexpr size_t kWindow = 24;
    if (allPulseTimes.size() <= kWindow)
        return std::nullopt;

    const double span = allPulseTimes.back() - allPulseTimes[allPulseTimes.size() - 1 - kWindow];
    return span > 0.0 ? std::optional<double> (60000.0 * (double) kWindow / (span * 24.0)) : std::nullopt;
}
