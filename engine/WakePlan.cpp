#include "engine/WakePlan.h"

#include "realtime/TimerThread.h"
#include "sync/TempoGrid.h"

#include <algorithm>
#include <cmath>

std::optional<double> WakePlan::tickWorkHorizonMs (double now, const NextWork& work)
{
    if (now >= work.nextTickMs)
        return TempoGrid::nextTimerTickMs (work.timerOriginMs, work.timerPeriodMs, now);

    // A step's slot is due when it falls within the immediate window: not a grid waiting to be
    // rebuilt, nor no slot at all.
    const double dueBy = now + TimerThread::kImmediateSendMs;
    const bool stepDue = ! work.onMidiClock && work.internalSlotMs > -kNever && work.internalSlotMs <= dueBy;

    // A note due now does the next tick's work only from within that tick's own period: once a
    // run has done it, further notes in the period only send, or the ticks served would creep
    // ahead of time with every note (a voice deciding its steps ever further ahead).
    const bool inNextTicksPeriod = now >= work.nextTickMs - work.timerPeriodMs;

    if ((work.nextNoteMs <= dueBy && inNextTicksPeriod) || stepDue)
        return TempoGrid::nextTimerTickMs (work.timerOriginMs, work.timerPeriodMs, work.nextTickMs);

    return std::nullopt;
}

double WakePlan::workTickMs (const NextWork& work)
{
    // The next tick to serve, at the earliest: what the run left is the next ticks' work.
    const double nextTick = work.nextTickMs;

    if (work.onMidiClock)
        return std::max (nextTick, work.nextClockCheckMs);

    const double slotMs = work.internalSlotMs;

    // Waking at the tick before a lone slot as well would be a second wake-up a step, for nothing
    // that the slot's own run could not decide. Voices that step together are the exception: a
    // run that decides all their steps before it sends the last makes the last ones late, so
    // their run stays at the tick before, which decides them; the slot's run sends.
    if (std::isinf (slotMs) && slotMs < 0.0)
        return nextTick;
    if (slotMs < kNever && work.slotShared)
        return std::max (nextTick, TempoGrid::decidingTimerTickMs (work.timerOriginMs, work.timerPeriodMs, slotMs));
    if (slotMs < kNever)
        return slotMs;

    return kNever;
}

WakePlan WakePlan::plan (const NextWork& work)
{
    if (! work.running)
        return { work.nextClockOutputMs, WakePrecision::exact };

    const double workTick = workTickMs (work);
    const double wakeMs = std::min ({ workTick, work.nextNoteMs, work.nextClockOutputMs });

    const bool sendsANote =
        work.nextNoteMs <= wakeMs || (workTick <= wakeMs && work.internalSlotMs <= workTick + WakeLead::kMaxLeadMs);
    const auto precision = work.nextClockOutputMs <= wakeMs + WakeLead::kMaxLeadMs ? WakePrecision::exact
                           : sendsANote                                            ? WakePrecision::budgeted
                                                                                   : WakePrecision::any;
    return { wakeMs, precision };
}
