#include "sync/ClockForwarding.h"

#include "realtime/TimerThread.h"
#include "sync/ClockOutputs.h"
#include "sync/MidiClock.h"

#include <algorithm>

using namespace MidiClock;

ClockForwarding::ClockForwarding (ClockOutputs& o) : outputs (o) {}

void ClockForwarding::forward (const juce::MidiMessage& message, double now, std::int64_t pulseIndex,
                               const std::optional<FollowedClockRegenerator::FittedLine>& line)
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
        outputs.regenerator.pulseArrived (line);
    }

    for (auto bits = outputs.enabledLanes; bits != 0; bits &= bits - 1)
    {
        const int slot = ClockOutputs::lowestLane (bits);
        auto& lane = outputs.lanes[(size_t) slot];

        if (pulse && pulseIndex >= 0)
        {
            forwardNumberedPulse (slot, pulseIndex, now);
            continue;
        }

        if (raw[0] == kStart || raw[0] == kContinue)
            lane.count.senderTransport (raw[0]);

        if (pulse)
        {
            makeRoom (slot);
            outputs.regenerator.givePulses (lane.forwarded, lane.offset, now);
            sendWhatIsDue (slot, now);
        }
        else
        {
            giveMessage (slot, raw, size, now);
        }
    }
}

void ClockForwarding::pulseArrivedOutside() { outputs.regenerator.pulseArrived (std::nullopt); }

void ClockForwarding::forwardNumberedPulse (int slot, std::int64_t index, double now)
{
    auto& lane = outputs.lanes[(size_t) slot];
    const auto what = lane.count.followedPulse (index, outputs.transportPlaying);
    if (what == ClockFollowerCount::Pulse::skip)
    {
        lane.forwarded.passOver (outputs.regenerator.arrivedPulses()); // ours sent this number
        return;
    }

    if (what == ClockFollowerCount::Pulse::joinFirst)
    {
        const auto position = juce::MidiMessage::songPositionPointer (
            (int) ((index / ClockOutputs::kPulsesPerSixteenth) % ClockOutputs::kSongPositionSixteenths));
        giveMessage (slot, position.getRawData(), position.getRawDataSize(), now);
        giveMessage (slot, &kContinue, 1, now);
    }

    makeRoom (slot);
    outputs.regenerator.givePulses (lane.forwarded, lane.offset, now);
    sendWhatIsDue (slot, now);
}

void ClockForwarding::giveMessage (int slot, const juce::uint8* raw, int size, double now)
{
    auto& lane = outputs.lanes[(size_t) slot];
    makeRoom (slot);
    outputs.regenerator.giveMessage (lane.forwarded, lane.offset, raw, size, now);
    sendWhatIsDue (slot, now);
}

void ClockForwarding::makeRoom (int slot)
{
    // Early rather than out of order: the oldest go when what one message gives would not fit.
    while (outputs.lanes[(size_t) slot].forwarded.room() < FollowedClockRegenerator::kMostGivenAtOnce)
        sendOldest (slot);
}

void ClockForwarding::sendWhatIsDue (int slot, double now)
{
    // What is due goes now rather than at the timer's next run.
    while (outputs.lanes[(size_t) slot].forwarded.nextTimeMs() <= now + TimerThread::kImmediateSendMs)
        sendOldest (slot);
}

void ClockForwarding::sendOldest (int slot)
{
    auto& lane = outputs.lanes[(size_t) slot];
    const auto& f = lane.forwarded.oldest();
    outputs.send (slot, juce::MidiMessage (f.bytes.data(), f.size, f.timeMs));
    lane.forwarded.dropOldest();
}
