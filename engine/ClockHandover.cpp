#include "engine/ClockHandover.h"

#include "sync/TempoGrid.h"

#include <cmath>

ClockHandover::ClockHandover (StepScheduler& s, ClockOutputs& c, NoteSender& n, const OwnedCriticalSection& lock)
    : scheduler (s), clockOutputs (c), sender (n), engineLock (lock)
{
}

void ClockHandover::reset()
{
    ZENDREL_ASSERT_HELD (engineLock);
    // Our pulses that carried the clock on end with what ends them (a Stop, a Start, a source).
    if (carrying)
        clockOutputs.handBackToFollowedClock (-1, 0.0);

    lastPulseMs = -std::numeric_limits<double>::infinity();
    carrying = steady = false;
}

void ClockHandover::pulseArrived (double now, float bpm) noexcept
{
    // Only a clock that keeps time is carried on: one whose last two intervals agree with the
    // tempo followed (not a flood of pulses, nor one coming back after a pause, until the tempo
    // followed has caught up with it).
    const double interval = now - lastPulseMs;
    pulseMs = TempoGrid::tickDurationMs (bpm);
    const auto agrees = [this] (double ms) { return ms >= pulseMs / kSteadyRatio && ms <= pulseMs * kSteadyRatio; };
    steady = agrees (interval) && agrees (lastIntervalMs);
    lastIntervalMs = interval;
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
    // Counting on, the pulse is the timeline's nearest, or the one our outputs sent last when that
    // went less than half an interval ago (a late pulse, or a slower master).
    std::int64_t number = -1;
    if (! scheduler.isCountRestarted (tick))
    {
        number = std::llround (scheduler.getTimeline().beatAt (now) * MidiClock::kPulsesPerBeat);
        const double ourPulseMs = scheduler.getTimeline().current().beatMs / MidiClock::kPulsesPerBeat;
        number = clockOutputs.numberOfPulseArriving (now, ourPulseMs, number);
    }

    scheduler.rejoinClock (tick, number);
    clockOutputs.handBackToFollowedClock (number, now);
    carrying = false;
}
