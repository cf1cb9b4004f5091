#include "sync/ForwardedClockQueue.h"

void ForwardedClockQueue::reset (std::int64_t pulsesSoFar) noexcept
{
    head = count = 0;
    given = pulsesSoFar;
    sentTimeMs = sentUnshiftedMs = -kNever;
}

void ForwardedClockQueue::dropOldest() noexcept
{
    jassert (count > 0);
    sentTimeMs = oldest().timeMs;
    sentUnshiftedMs = oldest().unshiftedMs;
    head = (head + 1) % kCapacity;
    --count;
}

void ForwardedClockQueue::push (const Message& message) noexcept
{
    jassert (count < kCapacity && (message.pulse < 0 || message.pulse == given));
    ring[(size_t) ((head + count) % kCapacity)] = message;
    ++count;

    if (message.pulse >= 0)
        given = message.pulse + 1;
}

void ForwardedClockQueue::withdrawPulsesFrom (std::int64_t first) noexcept
{
    // Pulses given ahead are the newest: only a pulse's arrival gives them, and a message queued
    // behind them would have taken them back first.
    while (count > 0 && newest().pulse >= first)
    {
        given = newest().pulse;
        --count;
    }
}
