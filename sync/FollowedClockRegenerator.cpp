#include "sync/FollowedClockRegenerator.h"

#include "sync/ClockTracker.h"

#include <algorithm>
#include <cmath>

std::optional<FollowedClockRegenerator::FittedLine> FollowedClockRegenerator::lineOf (const ClockTracker* tracker)
{
    if (tracker == nullptr)
        return std::nullopt;

    const auto latest = tracker->predictPulseMs (0);
    const auto interval = tracker->getPulseIntervalMs();

    if (! latest.has_value() || ! interval.has_value() || ! (*interval > 0.0))
        return std::nullopt;

    return FittedLine { *latest, *interval };
}

void FollowedClockRegenerator::pulseArrived (const std::optional<FittedLine>& line) noexcept
{
    ++arrived;
    smoothed = line.has_value();

    if (! smoothed)
        return;

    latestFittedMs = line->latestPulseMs;
    intervalMs = line->pulseIntervalMs;
}

void FollowedClockRegenerator::givePulses (ForwardedClockQueue& queue, const OffsetGlide& offset,
                                           double now) const noexcept
{
    // Given ahead only as far as the offset does not already hold a pulse back past its fitted
    // time, as the steps are decided ahead: a sender that goes quiet without a Stop leaves no
    // more than those passed on beyond its own.
    const std::int64_t latest = arrived - 1;
    const double ahead = smoothed ? std::ceil ((kLeadMs - std::max (0.0, offset.offsetAt (now))) / intervalMs) : 0.0;
    const std::int64_t last = std::min (latest + (std::int64_t) std::clamp (ahead, 0.0, (double) kMaxLookAheadPulses),
                                        queue.givenPulses() + kMostGivenAtOnce - 1);

    for (auto n = queue.givenPulses(); n <= last; ++n)
    {
        double unshifted = now;

        if (smoothed)
        {
            // On the line, but never before what went before it, nor faster than the fastest clock.
            unshifted = std::max (latestFittedMs + (double) (n - latest) * intervalMs,
                                  queue.lastUnshiftedMs() + kFastestPulseMs);
        }

        ForwardedClockQueue::Message pulse;
        pulse.timeMs = sendTimeOf (queue, offset, unshifted, now);
        pulse.unshiftedMs = unshifted;
        pulse.pulse = n;
        pulse.bytes[0] = MidiClock::kTimingClock;
        pulse.size = 1;
        queue.push (pulse);
    }
}

void FollowedClockRegenerator::giveMessage (ForwardedClockQueue& queue, const OffsetGlide& offset,
                                            const juce::uint8* bytes, int size, double now) const noexcept
{
    // Behind the pulses that arrived before it; those given ahead that have not gone are taken back.
    queue.withdrawPulsesFrom (arrived);

    if (bytes[0] == MidiClock::kStart || bytes[0] == MidiClock::kSongPosition)
        queue.forgetPulsesAhead (arrived); // a follower counts afresh from here

    ForwardedClockQueue::Message message;
    message.timeMs = sendTimeOf (queue, offset, now, now);
    message.unshiftedMs = now;
    message.size = std::min (size, (int) message.bytes.size());
    std::copy (bytes, bytes + message.size, message.bytes.begin());
    queue.push (message);
}

double FollowedClockRegenerator::sendTimeOf (const ForwardedClockQueue& queue, const OffsetGlide& offset,
                                             double unshiftedMs, double now) noexcept
{
    return std::max ({ now, queue.lastTimeMs(), unshiftedMs + std::max (0.0, offset.offsetAt (unshiftedMs)) });
}
