#include "sync/ClockForwarding.h"

#include "realtime/TimerThread.h"
#include "sync/ClockOutputs.h"
#include "sync/MidiClock.h"

#include <algorithm>

using namespace MidiClock;

ClockForwarding::ClockForwarding (ClockOutputs& o) : outputs (o) {}

void ClockForwarding::forward (const juce::MidiMessage& message, double now, std::int64_t pulseIndex)
{
    ZENDREL_ASSERT_HELD (outputs.engineLock);
    const int size = message.getRawDataSize();
    const auto* raw = message.getRawData();

    // Whoever hands it over: a message with more bytes than its kind has would not fit a queued
    // slot, and nothing but a well-formed clock message goes to a follower downstream.
    if (! isClockMessage (raw, size) || outputs.numEnabled == 0)
        return;

    // However fast the followed clock's pulses come, ours go no faster than a clock of the
    // fastest tempo anything plays at; the excess is dropped here, once for every output.
    const bool pulse = raw[0] == kTimingClock;
    if (pulse)
    {
        if (now < outputs.lastForwardedPulseMs + ClockOutputs::kFastestForwardedPulseMs)
        {
            outputs.droppedPulses.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        outputs.lastForwardedPulseMs = now;
    }

    for (int slot = 0; slot < ClockOutputs::kLanes; ++slot)
    {
        auto& lane = outputs.lanes[(size_t) slot];
        if (! lane.enabled)
            continue;

        const double timeMs = now + std::max (0.0, lane.offsetMs);

        if (pulse && pulseIndex >= 0)
        {
            forwardNumberedPulse (slot, pulseIndex, timeMs, now);
            continue;
        }

        if (raw[0] == kStart || raw[0] == kContinue)
            lane.count.senderTransport (raw[0]);

        forwardToLane (slot, raw, size, timeMs, now);
    }
}

void ClockForwarding::forwardNumberedPulse (int slot, std::int64_t index, double timeMs, double now)
{
    auto& lane = outputs.lanes[(size_t) slot];
    const auto what = lane.count.followedPulse (index, outputs.transportPlaying);
    if (what == ClockFollowerCount::Pulse::skip)
        return;

    if (what == ClockFollowerCount::Pulse::joinFirst)
    {
        const auto position = juce::MidiMessage::songPositionPointer (
            (int) ((index / ClockOutputs::kPulsesPerSixteenth) % ClockOutputs::kSongPositionSixteenths));
        forwardToLane (slot, position.getRawData(), position.getRawDataSize(), timeMs, now);
        forwardToLane (slot, &kContinue, 1, timeMs, now);
    }

    forwardToLane (slot, &kTimingClock, 1, timeMs, now);
}

void ClockForwarding::forwardToLane (int slot, const juce::uint8* raw, int size, double timeMs, double now)
{
    auto& lane = outputs.lanes[(size_t) slot];
    if (timeMs <= now + TimerThread::kImmediateSendMs && lane.forwardCount == 0)
    {
        outputs.send (slot, juce::MidiMessage (raw, size, timeMs));
        return;
    }

    if (lane.forwardCount == ClockOutputs::kForwardCapacity)
        sendOldest (slot); // early rather than out of order

    auto& f = lane.forwarded[(size_t) ((lane.forwardHead + lane.forwardCount) % ClockOutputs::kForwardCapacity)];
    f.timeMs = timeMs;
    f.size = size;
    std::copy (raw, raw + size, f.bytes.begin());
    ++lane.forwardCount;
}

void ClockForwarding::sendOldest (int slot)
{
    auto& lane = outputs.lanes[(size_t) slot];
    const auto& f = lane.forwarded[(size_t) lane.forwardHead];
    outputs.send (slot, juce::MidiMessage (f.bytes.data(), f.size, f.timeMs));
    lane.forwardHead = (lane.forwardHead + 1) % ClockOutputs::kForwardCapacity;
    --lane.forwardCount;
}
