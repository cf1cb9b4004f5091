#include "sync/ClockOutputs.h"

#include "base/ExactEquality.h"
#include "sync/ClockPulseGrid.h"
#include "sync/MidiClock.h"
#include "realtime/TimerThread.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace MidiClock;

// What a wait cannot resolve goes at once, as for notes.
constexpr double kImmediateSendMs = TimerThread::kImmediateSendMs;

double limitedOffset (float ms)
{
    return std::isnan (ms) ? 0.0 : (double) std::clamp (ms, ClockOutputs::kMinOffsetMs, ClockOutputs::kMaxOffsetMs);
}
} // namespace

ClockOutputs::ClockOutputs (MIDIOutputPool& p, const OwnedCriticalSection& lock) : pool (p), engineLock (lock) {}

//==============================================================================================
void ClockOutputs::enable (int slot, float offsetMs, double now, float bpm)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (slot < 0 || slot >= kLanes)
        return;

    auto& lane = lanes[(size_t) slot];

    if (lane.enabled)
    {
        // Only the offset moves, from the first time nothing sent or queued yet belongs to (what
        // is passed on belongs to its arrival or fitted time); the pulses already sent stay counted.
        const double sentUpToMs = ownClock ? lane.offset.unshiftedAt (now + kImmediateSendMs) : now;
        const double fromMs = std::max (sentUpToMs, lane.forwarded.lastUnshiftedMs());
        lane.offset.moveTo (limitedOffset (offsetMs), fromMs, ClockPulseGrid::beatMs (bpm) / kPulsesPerBeat);
        return;
    }

    lane.offset.set (limitedOffset (offsetMs));

    if (numEnabled == 0 && ! running)
    {
        // The first output while stopped: the stopped pulses' grid starts now, and goes only when
        // wanted (the last pulse counted on the grid before is no limit on this one).
        originMs = now;
        setBeat (bpm);
        pulseLimit = whileStopped ? kNoLimit : -1;
    }

    lane.enabled = true;
    enabledLanes |= std::uint64_t { 1 } << slot;
    lane.nextPulse = ClockPulseGrid::firstPulseFrom (originMs, beatMs, lane.offset.unshiftedAt (now));
    lane.startMs = lane.stopMs = kNever;
    lane.forwarded.reset (regenerator.arrivedPulses());
    ++numEnabled;
}

void ClockOutputs::disable (int slot, double)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (slot < 0 || slot >= kLanes || ! lanes[(size_t) slot].enabled)
        return;

    auto& lane = lanes[(size_t) slot];

    // A follower left running would wait for pulses that never come: a run under way, or one
    // whose Stop still waits (a load right after a stop), ends with a Stop now.
    if (running || lane.stopMs < kNever)
        send (slot, juce::MidiMessage (kStop));
    lane.stopMs = kNever;

    lane.enabled = false;
    enabledLanes &= ~(std::uint64_t { 1 } << slot);
    --numEnabled;
}

bool ClockOutputs::isEnabled (int slot) const noexcept
{
    return slot >= 0 && slot < kLanes && lanes[(size_t) slot].enabled;
}

double ClockOutputs::startDelayMs() const noexcept
{
    if (numEnabled == 0)
        return 0.0;

    double earliest = 0.0;
    for (const auto& lane : lanes)
        if (lane.enabled)
            earliest = std::min (earliest, lane.offset.targetMs());

    return kStartLeadMs - earliest;
}

void ClockOutputs::setWhileStopped (bool on, double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (whileStopped == on)
        return;

    whileStopped = on;

    if (running)
        return; // a run's pulses go anyway; the setting counts from its stop

    if (on)
    {
        // Resume on the grid, without making up the pulses of the quiet time.
        pulseLimit = kNoLimit;
        for (auto& lane : lanes)
            if (lane.enabled)
                lane.nextPulse = ClockPulseGrid::firstPulseFrom (originMs, beatMs, lane.offset.unshiftedAt (now));
    }
    else
    {
        pulseLimit = ClockPulseGrid::firstPulseAfter (originMs, beatMs, now) - 1;
    }
}

//==============================================================================================
void ClockOutputs::start (double start, float bpm)
{
    ZENDREL_ASSERT_HELD (engineLock);
    originMs = start;
    setBeat (bpm);
    running = true;
    pulseLimit = kNoLimit;

    for (auto& lane : lanes)
    {
        if (! lane.enabled)
            continue;

        // A Stop still waiting (its offset is positive) goes first: it is due before this Start.
        // A follower counts afresh from Start, so a glide under way ends here.
        lane.offset.set (lane.offset.targetMs());
        lane.nextPulse = 0;
        lane.startMs = lane.offset.sendTimeOf (start) - kStartLeadMs;
    }
}

void ClockOutputs::stop (double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (! running)
        return;

    running = false;

    // The run's pulses up to now still go (an output with a positive offset has some waiting),
    // then Stop; pulses after it only when they go on while stopped.
    if (! whileStopped)
        pulseLimit = ClockPulseGrid::firstPulseAfter (originMs, beatMs, now) - 1;

    for (auto& lane : lanes)
    {
        if (! lane.enabled)
            continue;

        lane.stopMs = lane.offset.sendTimeOf (now);

        // Stopped before its Start was due (right after the press): neither goes.
        if (lane.startMs < kNever && lane.stopMs < lane.startMs)
            lane.startMs = lane.stopMs = kNever;
    }
}

void ClockOutputs::setOwnClock (bool own, double now, bool playing, float bpm)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (own == ownClock)
        return;

    if (! own)
    {
        stop (now);
        ownClock = false;
        return;
    }

    // Our pulses again, on a grid from now: the voices' grids restart here too.
    ownClock = true;
    originMs = now;
    setBeat (bpm);
    running = playing;
    pulseLimit = playing || whileStopped ? kNoLimit : -1;

    for (auto& lane : lanes)
        if (lane.enabled)
            lane.nextPulse = ClockPulseGrid::firstPulseFrom (originMs, beatMs, lane.offset.unshiftedAt (now));
}

void ClockOutputs::handBackToFollowedClock()
{
    ownClock = false;
    running = false;
}

void ClockOutputs::forward (const juce::MidiMessage& message, double now,
                            const std::optional<FollowedClockRegenerator::FittedLine>& line)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const int size = message.getRawDataSize();
    const auto* raw = message.getRawData();

    // Whoever hands it over: a message with more bytes than its kind has would not fit a queued
    // slot, and nothing but a well-formed clock message goes to a follower downstream.
    if (! isClockMessage (raw, size) || numEnabled == 0)
        return;

    // However fast the followed clock's pulses come, ours go no faster than a clock of the
    // fastest tempo anything plays at; the excess is dropped here, once for every output.
    const bool pulse = raw[0] == kTimingClock;
    if (pulse)
    {
        if (now < lastForwardedPulseMs + kFastestForwardedPulseMs)
        {
            droppedPulses.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        lastForwardedPulseMs = now;
        regenerator.pulseArrived (line);
    }

    for (auto bits = enabledLanes; bits != 0; bits &= bits - 1)
    {
        const int slot = lowestLane (bits);
        auto& lane = lanes[(size_t) slot];

        while (lane.forwarded.room() < FollowedClockRegenerator::kMostGivenAtOnce)
            sendOldestForwarded (slot, lane); // early rather than out of order

        if (pulse)
            regenerator.givePulses (lane.forwarded, lane.offset, now);
        else
            regenerator.giveMessage (lane.forwarded, lane.offset, raw, size, now);

        // What is due goes now rather than at the timer's next run.
        while (lane.forwarded.nextTimeMs() <= now + kImmediateSendMs)
            sendOldestForwarded (slot, lane);
    }
}

//==============================================================================================
void ClockOutputs::sendDue (double now, float bpm)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (numEnabled == 0)
        return;

    if (! exactlyEqual (bpm, gridBpm))
    {
        setBeat (bpm);
        rebuild (now);
    }

    const double dueMs = now + kImmediateSendMs;

    for (auto bits = enabledLanes; bits != 0; bits &= bits - 1)
    {
        const int slot = lowestLane (bits);
        sendLaneDue (slot, lanes[(size_t) slot], dueMs, now);
    }
}

double ClockOutputs::nextDueMs() const noexcept
{
    double next = kNever;

    for (auto bits = enabledLanes; bits != 0; bits &= bits - 1)
        next = std::min (next, laneNextDueMs (lanes[(size_t) lowestLane (bits)]));

    return next;
}

bool ClockOutputs::pulsesGo (const Lane& lane) const noexcept
{
    return ownClock && beatMs > 0.0 && lane.nextPulse <= pulseLimit;
}

double ClockOutputs::nextPulseMs (const Lane& lane) const noexcept
{
    return pulsesGo (lane) ? lane.offset.sendTimeOf (ClockPulseGrid::pulseTimeMs (originMs, beatMs, lane.nextPulse))
                           : kNever;
}

double ClockOutputs::laneNextDueMs (const Lane& lane) const noexcept
{
    const double forwardedMs = lane.forwarded.nextTimeMs();
    return std::min ({ lane.startMs, lane.stopMs, nextPulseMs (lane), forwardedMs });
}

void ClockOutputs::sendLaneDue (int slot, Lane& lane, double dueMs, double now)
{
    // A thread that slept through many pulses does not flood the follower with them.
    if (pulsesGo (lane) && nextPulseMs (lane) + (double) kMaxCatchUpPulses * beatMs / MidiClock::kPulsesPerBeat < now)
        lane.nextPulse = ClockPulseGrid::firstPulseAfter (originMs, beatMs, lane.offset.unshiftedAt (now)) - 1;

    for (;;)
    {
        const double pulseMs = nextPulseMs (lane);
        const double forwardedMs = lane.forwarded.nextTimeMs();

        // In time order; at one instant Start, then the pulse, then Stop, then what is forwarded.
        if (lane.startMs <= dueMs && lane.startMs <= pulseMs && lane.startMs <= lane.stopMs)
        {
            send (slot, juce::MidiMessage (kStart, lane.startMs));
            lane.startMs = kNever;
        }
        else if (pulseMs <= dueMs && pulseMs <= lane.stopMs)
        {
            send (slot, juce::MidiMessage (kTimingClock, pulseMs));
            ++lane.nextPulse;
        }
        else if (lane.stopMs <= dueMs)
        {
            send (slot, juce::MidiMessage (kStop, lane.stopMs));
            lane.stopMs = kNever;
        }
        else if (forwardedMs <= dueMs)
        {
            sendOldestForwarded (slot, lane);
        }
        else
        {
            return;
        }
    }
}

void ClockOutputs::send (int slot, const juce::MidiMessage& message)
{
    pool.sendClockMessage (pool.getOutput (slot), message);
}

void ClockOutputs::sendOldestForwarded (int slot, Lane& lane)
{
    const auto& f = lane.forwarded.oldest();
    send (slot, juce::MidiMessage (f.bytes.data(), f.size, f.timeMs));
    lane.forwarded.dropOldest();
}

void ClockOutputs::rebuild (double now)
{
    // As each voice's grid: from the transport start with the new length, the slot holding each
    // output's own now (its offset taken off) counting as sent.
    for (auto& lane : lanes)
        if (lane.enabled)
            lane.nextPulse = ClockPulseGrid::firstPulseAfter (originMs, beatMs, lane.offset.unshiftedAt (now));

    if (pulseLimit != kNoLimit)
        pulseLimit = ClockPulseGrid::firstPulseAfter (originMs, beatMs, now) - 1;
}

void ClockOutputs::setBeat (float bpm)
{
    gridBpm = bpm;
    beatMs = ClockPulseGrid::beatMs (bpm);
}
