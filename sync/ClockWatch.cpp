#include "sync/ClockWatch.h"

#include "sync/TempoGrid.h"

#include <cmath>

void ClockWatch::restart (double now) noexcept
{
    originMs = now;
    running = true;

    if (following)
        planFromTick (0);
}

void ClockWatch::stopped (double now) noexcept
{
    stopCounting (now);
    running = false;
}

void ClockWatch::sourceChosen (ClockSource source, double now) noexcept
{
    const bool follow = source == ClockSource::MidiClock;

    if (follow == following)
        return;

    if (follow)
    {
        following = true;
        if (running)
            planFromTick (lastTickAt (now) + 1);
    }
    else
    {
        stopCounting (now);
        following = false;
    }
}

ClockWatch::Verdict ClockWatch::checkAt (double now, bool receiving, bool lost) noexcept
{
    if (now < nextMs)
        return Verdict::none;

    // On the grid of checks, however late this run came.
    nextMs = TempoGrid::nextTimerTickMs (nextMs, kCheckPeriodMs, now);
    return judge (receiving, lost);
}

ClockWatch::Verdict ClockWatch::checkAtCountedTick (bool receiving, bool lost) noexcept
{
    if (++countedTicks < kCheckInterval)
        return Verdict::none;

    countedTicks = 0;
    return judge (receiving, lost);
}

ClockWatch::Verdict ClockWatch::tickArrived (double now, bool lost) noexcept
{
    if (! lost)
        return Verdict::none;

    sourceChosen (ClockSource::MidiClock, now);
    return Verdict::backNow;
}

ClockWatch::Verdict ClockWatch::judge (bool receiving, bool lost) noexcept
{
    if (receiving || lost)
        return Verdict::none;

    // The engine falls back to its own clock: nothing is counted until the clock is followed again.
    following = false;
    ticksLeft = kCheckInterval;
    return Verdict::lostNow;
}

std::int64_t ClockWatch::lastTickAt (double now) const noexcept
{
    // The ticks' own times decide, as for the timer's grid.
    return std::llround ((TempoGrid::decidingTimerTickMs (originMs, kTickMs, now) - originMs) / kTickMs);
}

void ClockWatch::stopCounting (double now) noexcept
{
    if (! counting())
        return;

    // The ticks up to now were counted; a check whose time came without a run to meet it was
    // made all the same (a plain timer's tick would have made it).
    const auto checkTick = std::llround ((nextMs - originMs) / kTickMs);
    auto left = checkTick - lastTickAt (now);
    if (left <= 0)
        left = kCheckInterval - (-left % kCheckInterval);

    ticksLeft = (int) left;
}

void ClockWatch::planFromTick (std::int64_t firstCountedTick) noexcept
{
    nextMs = originMs + (double) (firstCountedTick + ticksLeft - 1) * kTickMs;
}
