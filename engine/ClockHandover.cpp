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
    carriedAtMs = std::numeric_limits<double>::infinity();
    firstMissing = -1;
    carrying = steady = false;
}

void ClockHandover::sourceChosen (ClockSource source, double now, bool playing, bool followedOne)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const bool leavingClock = followedOne && ! carrying; // its pulses, not ours, went last
    reset();

    if (source == ClockSource::MidiClock)
        scheduler.clockChosen();
    if (playing && source == ClockSource::Internal)
        scheduler.followOwnTempo (now, leavingClock);

    scheduler.holdStepsUntil (
        clockOutputs.setOwnClock (source != ClockSource::MidiClock, now, playing, scheduler.getTimeline().current()));
}

void ClockHandover::layOnTimeline (double now, bool playing, ClockSource source, double decidedUntilMs)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (playing && source == ClockSource::Internal)
        scheduler.followOwnTempo (clockOutputs.sentUpToMs (now)); // not under pulses sent ahead
    else if (playing && source == ClockSource::MidiClock && now >= missingAtMs())
        carryOn (now); // pulses stopped without a Stop: on from the first missing one

    clockOutputs.followTimeline (scheduler.getTimeline().current(), decidedUntilMs);
}

void ClockHandover::passOn (const juce::MidiMessage& message, double now, bool lost, int nextTick,
                            const std::optional<FollowedClockRegenerator::FittedLine>& line)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const bool pulse = message.getRawDataSize() == 1 && message.getRawData()[0] == MidiClock::kTimingClock;

    if (lost || carrying)
    {
        if (pulse)
            return; // its tick's handling numbers it on our count and passes it on (relock)
        clockOutputs.handBackToFollowedClock (-1, now); // the sender's Start, Stop or Continue
    }

    clockOutputs.forward (message, now, pulse && nextTick >= 0 ? scheduler.pulseIndexOf (nextTick) : -1, line);
}

void ClockHandover::pulseArrived (double now) noexcept
{
    // Only a clock that keeps time is carried on: one whose last two intervals agree (not a flood
    // of pulses, nor the first pulse after a pause or a jump of tempo), at the tempo they give.
    const double interval = now - lastPulseMs;
    steady = interval >= ClockOutputs::kFastestForwardedPulseMs && interval <= kSlowestPulseMs
             && std::abs (interval - lastIntervalMs) <= kSteadyShare * interval;
    lastIntervalMs = interval;
    lastPulseMs = now;
}

double ClockHandover::missingAtMs() const noexcept
{
    if (carrying || ! steady)
        return std::numeric_limits<double>::infinity();

    return lastPulseMs + kMissingAfterPulses * lastIntervalMs;
}

void ClockHandover::carryOn (double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    // The timeline runs on from the last pulse at the pace of the last pulses: the missing pulse
    // goes now (when it counts as missing), the ones after it on their beats, and so do the
    // voices' next slots.
    carrying = true;
    const auto& last = scheduler.getTimeline().current(); // begun at the last pulse, on its beat
    const double lastBeat = last.beatAt (lastPulseMs);
    scheduler.followLine ({ lastPulseMs, lastBeat, lastIntervalMs * MidiClock::kPulsesPerBeat });
    firstMissing = std::llround (lastBeat * MidiClock::kPulsesPerBeat) + 1;
    carriedAtMs = now;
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
        // The last pulse of ours before now (the first missing one went when it was missed).
        const auto& timeline = scheduler.getTimeline();
        const double ourPulseMs = timeline.current().beatMs / MidiClock::kPulsesPerBeat;
        auto last = (std::int64_t) std::floor (timeline.beatAt (now) * MidiClock::kPulsesPerBeat + 1.0e-9);
        double lastMs = timeline.msAt ((double) last / MidiClock::kPulsesPerBeat);
        if (carriedAtMs <= now && last <= firstMissing)
        {
            last = firstMissing;
            lastMs = carriedAtMs;
        }
        number = now - lastMs < 0.5 * ourPulseMs ? last : last + 1;
        number = clockOutputs.numberOfPulseArriving (now, ourPulseMs, number);
    }

    scheduler.rejoinClock (tick, number);
    clockOutputs.handBackToFollowedClock (number, now);
    carrying = false;
    carriedAtMs = std::numeric_limits<double>::infinity();
}
