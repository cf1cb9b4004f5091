#include "sync/ClockFollowerCount.h"

#include <algorithm>

void ClockFollowerCount::senderTransport (std::uint8_t status) noexcept
{
    forwardedNext = status == kStart ? 0 : -1;
    countKnown = status == kStart;
    // It plays once the message goes, which is before anything queued after it: a positive
    // offset holding it back does not make the pulses behind it a join.
    plays = true;
}

void ClockFollowerCount::followedRunStarted() noexcept
{
    if (forwardedNext != 0)
        countKnown = false;
}

void ClockFollowerCount::ownClockLeft() noexcept
{
    forwardedNext = ownPulsesUntil = -1;
    countKnown = false;
}

ClockFollowerCount::Pulse ClockFollowerCount::followedPulse (std::int64_t number, bool playing) noexcept
{
    // Our own pulses went up to here before the followed clock took over: each number once.
    if (number < ownPulsesUntil)
        return Pulse::skip;

    ownPulsesUntil = -1;
    forwardedNext = number + 1;

    // A follower that got our Stop while Zendrel plays on joins at the next sixteenth.
    constexpr std::int64_t kPulsesPerSixteenth = 6;
    if (playing && ! plays && number % kPulsesPerSixteenth == 0)
    {
        plays = countKnown = true; // once they go, which is before anything queued after them
        return Pulse::joinFirst;
    }

    return Pulse::pass;
}

std::int64_t ClockFollowerCount::countGoingOn (double nextPulseMs, double latestMs) noexcept
{
    const auto next = plays && countKnown && forwardedNext >= 0 && nextPulseMs >= latestMs ? forwardedNext : -1;
    forwardedNext = -1;
    return next;
}

std::int64_t ClockFollowerCount::numberOfPulseArriving (double now, double pulseMs,
                                                        std::int64_t nextPulse) const noexcept
{
    if (! plays || nextPulse <= 0)
        return -1;

    return now - lastOwnPulseMs < 0.5 * pulseMs ? nextPulse - 1 : nextPulse;
}

void ClockFollowerCount::handedBack (bool ours, std::int64_t nextPulse, std::int64_t returningPulse) noexcept
{
    ownPulsesUntil = ours && returningPulse >= 0 ? std::max (nextPulse, returningPulse) : -1;

    // Our count is the follower's until the sender says otherwise.
    if (ours && returningPulse < 0)
        forwardedNext = nextPulse;
}
