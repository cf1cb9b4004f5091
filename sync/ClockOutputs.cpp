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

double ClockOutputs::sentUpToMs (double now) const noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    double latest = now;
    if (! (running && ownClock))
        return latest;

    for (auto bits = enabledLanes; bits != 0; bits &= bits - 1)
        latest = std::max (latest, lanes[(size_t) lowestLane (bits)].offset.unshiftedAt (now + kImmediateSendMs));
    return latest;
}

double ClockOutputs::sendDelayAt (int slot, double sendMs) const noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (slot < 0 || slot >= kLanes || ! lanes[(size_t) slot].enabled)
        return 0.0;

    const auto& glide = lanes[(size_t) slot].offset;
    const double unshifted = glide.unshiftedAt (sendMs);
    // Passed on, a time goes at itself plus the offset's positive part: where the glide is below
    // zero there, the message went at the time it belongs to.
    if (! ownClock && glide.offsetAt (unshifted) < 0.0)
        return 0.0;
    return sendMs - unshifted;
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
    earlierUntilMs = -kNever;
    ownClock = true;
    running = true;
    transportPlaying = true;
    pulseLimit = kNoLimit;

    for (auto& lane : lanes)
    {
        if (! lane.enabled)
            continue;

        // A Stop still waiting (its offset is positive) goes first: it is due before this Start.
        lane.nextPulse = 0;
        // A follower counts afresh from Start, so a glide under way ends here.
        lane.offset.set (lane.offset.targetMs());
        lane.startMs = lane.offset.sendTimeOf (start) - kStartLeadMs;
        lane.resumeSixteenth = -1;
        lane.count.countsOurs();
    }
}

void ClockOutputs::stop (double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    transportPlaying = false;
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

        // Stopped before its Start went (right after the press, or at its very time): neither goes.
        if (lane.startMs < kNever && lane.stopMs <= lane.startMs)
            lane.startMs = lane.stopMs = kNever;
    }
}

double ClockOutputs::setOwnClock (bool own, double now, bool playing, const BeatLine& line)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (own == ownClock)
        return -1.0;

    if (! own)
    {
        stop (now);
        ownClock = false;
        transportPlaying = playing;
        for (auto& lane : lanes)
            lane.count.ownClockLeft();
        return -1.0;
    }

    // Our pulses again, on the transport's timeline: the count goes on from the beat reached,
    // as the voices' steps do.
    ownClock = true;
    transportPlaying = playing;
    earlierUntilMs = -kNever;
    originMs = line.originMs();
    beatMs = line.beatMs;
    gridBpm = beatMs > 0.0 ? (float) (60000.0 / beatMs) : 0.0f;
    running = playing;
    pulseLimit = playing || whileStopped ? kNoLimit : -1;

    double resumeBeat = -1.0;
    for (int slot = 0; slot < kLanes; ++slot)
    {
        auto& lane = lanes[(size_t) slot];
        if (! lane.enabled)
            continue;

        // A follower that counted the followed clock's pulses gets the next number, when it is
        // due about now; one that got our Stop (or has waited longer) joins at a sixteenth.
        lane.nextPulse = ClockPulseGrid::firstPulseFrom (originMs, beatMs, lane.offset.unshiftedAt (now));
        const auto followed = lane.count.nextFollowedPulse();
        const auto goingOn = lane.count.countGoingOn (
            lane.offset.sendTimeOf (ClockPulseGrid::pulseTimeMs (originMs, beatMs, followed)),
            now - kLatestCountedPulses * beatMs / MidiClock::kPulsesPerBeat);
        if (playing && goingOn >= 0)
        {
            lane.nextPulse = goingOn;
        }
        else if (playing)
        {
            if (lane.count.isPlaying())
                send (slot, juce::MidiMessage (kStop, now)); // it holds its place for the Song Position
            resumeBeat = std::max (resumeBeat, resumeAtNextSixteenth (lane, now));
        }
    }

    return resumeBeat;
}

double ClockOutputs::resumeAtNextSixteenth (Lane& lane, double now)
{
    // A follower that got our Stop joins at a sixteenth: its position, then Continue a lead before
    // the sixteenth's first pulse, which must not be before now. Song Position Pointer counts
    // 16384 sixteenths; modulo that the bar is kept.
    const auto first = ClockPulseGrid::firstPulseFrom (originMs, beatMs, lane.offset.unshiftedAt (now + kStartLeadMs));
    const auto sixteenth = (std::max<std::int64_t> (0, first) + kPulsesPerSixteenth - 1) / kPulsesPerSixteenth;
    lane.nextPulse = sixteenth * kPulsesPerSixteenth;
    lane.resumeSixteenth = (int) (sixteenth % kSongPositionSixteenths);
    lane.count.countsOurs();
    lane.startMs = lane.offset.sendTimeOf (ClockPulseGrid::pulseTimeMs (originMs, beatMs, lane.nextPulse)) - kStartLeadMs;
    return (double) lane.nextPulse / MidiClock::kPulsesPerBeat;
}

void ClockOutputs::followTimeline (const BeatLine& line, double decidedUntilMs) noexcept
{
    if (! (running && ownClock) || (exactlyEqual (originMs, line.originMs()) && exactlyEqual (beatMs, line.beatMs)))
        return;

    earlierOriginMs = originMs;
    earlierBeatMs = beatMs;
    earlierUntilMs = TempoGrid::isUsableStepLength (beatMs) ? decidedUntilMs : -kNever;
    originMs = line.originMs();
    beatMs = line.beatMs;

    for (auto bits = enabledLanes; bits != 0; bits &= bits - 1)
    {
        auto& lane = lanes[(size_t) lowestLane (bits)];
        if (lane.startMs < kNever)
            lane.startMs = lane.offset.sendTimeOf (ClockPulseGrid::pulseTimeMs (originMs, beatMs, lane.nextPulse)) - kStartLeadMs;
    }
}

void ClockOutputs::followedRunStarted() noexcept
{
    transportPlaying = true;

    for (auto& lane : lanes)
        lane.count.followedRunStarted();
}

void ClockOutputs::handBackToFollowedClock (std::int64_t returningPulse, double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const bool ours = ownClock && running;
    if (ours && returningPulse >= 0)
        forwarding.pulseArrivedOutside(); // the returning pulse, which forward does not see

    for (int slot = 0; slot < kLanes; ++slot)
    {
        auto& lane = lanes[(size_t) slot];
        if (! lane.enabled)
            continue;

        // A follower waiting for our Song Position gets the followed clock's instead.
        if (lane.resumeSixteenth >= 0)
            lane.startMs = kNever;
        lane.resumeSixteenth = -1;

        // The pulse arriving now is our number `returningPulse`: it goes now unless ours went.
        lane.count.handedBack (ours, lane.nextPulse, returningPulse);
        if (ours && returningPulse >= 0)
            forwarding.forwardNumberedPulse (slot, returningPulse, now);
    }

    ownClock = false;
    running = false;
}

std::int64_t ClockOutputs::numberOfPulseArriving (double now, double pulseMs, std::int64_t otherwise) const noexcept
{
    if (! (ownClock && running))
        return otherwise;

    for (auto bits = enabledLanes; bits != 0; bits &= bits - 1)
    {
        const auto& lane = lanes[(size_t) lowestLane (bits)];
        if (const auto number = lane.count.numberOfPulseArriving (now, pulseMs, lane.nextPulse); number >= 0)
            return number;
    }

    return otherwise;
}

//==============================================================================================
void ClockOutputs::sendDue (double now, float bpm)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (numEnabled == 0)
        return;

    // During a run of ours the timeline moves the grid (followTimeline).
    if (! (running && ownClock) && ! exactlyEqual (bpm, gridBpm))
        rebuild (now, bpm);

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
    if (! pulsesGo (lane))
        return kNever;

    // A pulse the voices' notes were decided with before the timeline's last change keeps its time.
    const double earlier = ClockPulseGrid::pulseTimeMs (earlierOriginMs, earlierBeatMs, lane.nextPulse);
    if (earlier < earlierUntilMs)
        return lane.offset.sendTimeOf (earlier);

    return lane.offset.sendTimeOf (ClockPulseGrid::pulseTimeMs (originMs, beatMs, lane.nextPulse));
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
            if (lane.resumeSixteenth >= 0)
            {
                send (slot, juce::MidiMessage::songPositionPointer (lane.resumeSixteenth).withTimeStamp (lane.startMs));
                send (slot, juce::MidiMessage (kContinue, lane.startMs));
            }
            else
            {
                send (slot, juce::MidiMessage (kStart, lane.startMs));
            }
            lane.startMs = kNever;
            lane.resumeSixteenth = -1;
        }
        else if (pulseMs <= dueMs && pulseMs <= lane.stopMs)
        {
            send (slot, juce::MidiMessage (kTimingClock, pulseMs));
            lane.count.ownPulseSent (std::max (now, pulseMs));
            ++lane.nextPulse;
        }
        else if (lane.stopMs <= dueMs)
        {
            send (slot, juce::MidiMessage (kStop, lane.stopMs));
            lane.stopMs = kNever;
        }
        else if (forwardedMs <= dueMs)
        {
            forwarding.sendOldest (slot);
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

    // What the follower downstream believes, ours and forwarded alike.
    const auto status = message.getRawData()[0];
    if (status == kStart || status == kContinue || status == kStop)
        lanes[(size_t) slot].count.transportSent (status);
}

void ClockOutputs::rebuild (double now, float bpm)
{
    // Stopped pulses at a new tempo: the pulse position reached at now stays, so no pulse number
    // is skipped or sent twice, and the origin moves to where pulse 0 lies at the new beat.
    const double position = TempoGrid::isUsableStepLength (beatMs) ? (now - originMs) / beatMs : 0.0;
    setBeat (bpm);
    originMs = now - position * beatMs;
}

void ClockOutputs::setBeat (float bpm)
{
    gridBpm = bpm;
    beatMs = ClockPulseGrid::beatMs (bpm);
}
