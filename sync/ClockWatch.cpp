#include "sync/ClockWatch.h"

#include "sync/TempoGrid.h"

#include <algorithm>

void ClockWatch::restart (double now) noexcept
{
    originMs = now;
    nextMs = now + kCheckPeriodMs;
}

void ClockWatch::sourceChosen (ClockSource source, double now) noexcept
{
    if (source == ClockSource::MidiClock)
    {
        originMs = now + leftMs - kCheckPeriodMs;
        nextMs = now + leftMs;
    }
    else
    {
        leftMs = std::clamp (nextMs - now, 0.0, kCheckPeriodMs);
    }
}

ClockWatch::Verdict ClockWatch::checkAt (double now, bool receiving, bool lost) noexcept
{
    if (now < nextMs)
        return Verdict::none;

    // On the grid from its origin, however late this run came.
    nextMs = TempoGrid::nextTimerTickMs (originMs, kCheckPeriodMs, now);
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

    restart (now);
    return Verdict::backNow;
}

ClockWatch::Verdict ClockWatch::judge (bool receiving, bool lost) noexcept
{
    return ! receiving && ! lost ? Verdict::lostNow : Verdict::none;
}
