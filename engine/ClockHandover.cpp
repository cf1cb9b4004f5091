#include "engine/ClockHandover.h"

#include "sync/TempoGrid.h"

#include <cmath>

ClockHandover::ClockHandover (StepScheduler& s, ClockOutputs& c, NoteSender& n, const OwnedCriticalSection& lock)
    : scheduler (s), clockOutputs (c), sender (n), engineLock (lock)
{
}

void ClockHandover::reset() noexcept
{
    lastPulseMs = -std::numeric_limits<double>::infinity();
    carrying = steady = false;
}

void ClockHandover::pulseArrived (double now, float bpm) noexcept
{
    // Only a clock that keeps time is carried on: one whose last interval agrees with the tempo
    // followed (a flood of pulses, or the first pulse after a pause, does not).
    const double interval = now - lastPulseMs;
    pulseMs = TempoGrid::tickDurationMs (bpm);
    steady = interval >= pulseMs / kSteadyRatio && interval <= pulseMs * kSteadyRatio;
    lastPulseMs = now;
}

double ClockHandover::missingAtMs() const noexcept
{
    if (carrying || ! steady || ! TempoGrid::isUsableStepLength (pulseMs))
        return std::numeric_limits<double>::infinity();

    return lastPulseMs + kMissingAfterPulses * pulseMs;
}

void ClockHandover::carryOn (double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    // The timeline runs on from the last pulse at its tempo: the missing pulse goes now (a
    // quarter of an interval late), the ones after it on their beats; the voices' next slots too.
    carrying = true;
    scheduler.holdStepsUntil (clockOutputs.setOwnClock (true, now, true, scheduler.getTimeline().current()));
}

float ClockHandover::fallBack (double now, float storedTempo)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const double beatMs = scheduler.getTimeline().current().beatMs;
    const float tempo = beatMs > 0.0 ? (float) (60000.0 / beatMs) : storedTempo;

    if (! carrying)
    {
        // Nothing was followed since the start (or our pulses never stopped): what waited for
        // the clock's ticks goes, and our clock plays on from the beat reached.
        sender.discardPending();
        sender.releaseAllNotes();
        scheduler.holdStepsUntil (clockOutputs.setOwnClock (true, now, true, scheduler.getTimeline().current()));
    }

    carrying = false;
    return tempo;
}

void ClockHandover::relock (int tick, double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    clockOutputs.handBackToFollowedClock (scheduler.rejoinClock (tick, now), now);
    carrying = false;
}
