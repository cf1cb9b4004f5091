#include "engine/StepScheduler.h"

#include "base/ExactEquality.h"
#include "engine/Ratchets.h"
#include "engine/StepGenerator.h"
#include "engine/Swing.h"
#include "engine/VoiceTables.h"
#include "sync/TempoGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kSameTimeMs = 1.0e-6; // steps exactly a step of 1000 BPM apart are not too close

/** True when a step of `voice` at `ms` would follow its last one (pacedStepMs) sooner than a step
    at the fastest tempo anything plays at: whatever the clock or the transport does, the voice
    steps no faster than that. */
bool isTooSoon (const VoiceParameters& voice, const VoiceTiming& t, double ms)
{
    return ms < t.pacedStepMs + StepGrid::stepDurationMs (voice.division, TempoGrid::kFastestBpm) - kSameTimeMs;
}
} // namespace

StepScheduler::StepScheduler (Host& h, const MIDIOutputPool& p, NoteSender& s, std::vector<VoiceParameters>& v,
                              std::vector<VoiceTiming>& t, RandomSource& r, const UserScales& u,
                              const OwnedCriticalSection& lock)
    : host (h), pool (p), sender (s), voices (v), timing (t), random (r), userScales (u), engineLock (lock)
{
}

void StepScheduler::start (double now, int startTick)
{
    ZENDREL_ASSERT_HELD (engineLock);
    restartInternalGrids (now);
    clockStartTick = startTick;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        voice.currentStep = 0;
        voice.currentNote = -1;
        timing[i].playedSinceReset = false;
        timing[i].order = {};
        timing[i].ticksPerStep = ticksPerStep (voice.division);
        timing[i].nextClockTick = clockStartTick;
    }

    lastClockTick = -1;
}

void StepScheduler::restartInternalGrids (double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    transportStartMs = now;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& t = timing[i];
        t.stepStartMs = now;
        t.lastStepIndex = -1;
        t.stepDurationMs = stepDurationMs ((int) i);
        t.humanizeOffsetMs = 0.0;
        t.lastStepMs = -std::numeric_limits<double>::infinity();
    }
}

void StepScheduler::joinRunningGrids (VoiceTiming& t, double now, std::optional<int> followerTickCount) const
{
    ZENDREL_ASSERT_HELD (engineLock);
    // The first step falls on the next shared boundary.
    t.stepStartMs = transportStartMs;
    if (t.stepDurationMs > 0.0)
        t.lastStepIndex = TempoGrid::slotIndex ((now - transportStartMs) / t.stepDurationMs);

    if (followerTickCount.has_value())
    {
        // The first grid tick at or after the next tick to arrive.
        const int nextTick = std::max (lastClockTick + 1, *followerTickCount);
        t.nextClockTick = StepGrid::nextGridTickAfter (clockStartTick, nextTick - 1, t.ticksPerStep);
    }
}

void StepScheduler::scheduleInternalSteps (double now, double horizonMs)
{
    ZENDREL_ASSERT_HELD (engineLock);
    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        const double d = stepDurationMs ((int) i);
        if (! TempoGrid::isUsableStepLength (d))
            continue;

        if (! exactlyEqual (t.stepDurationMs, d))
        {
            // Tempo or division changed (or a loaded voice): rebuild the grid from the transport
            // start; the slot that holds "now" counts as played.
            t.stepStartMs = transportStartMs;
            t.lastStepIndex = TempoGrid::slotIndex ((now - transportStartMs) / d);
            t.humanizeOffsetMs = 0.0;
            t.stepDurationMs = d;
        }

        // The voice's next slot, moved by its humanize offset, is queued now with its own time
        // when that falls before the next tick.
        const double origin = t.stepStartMs + t.humanizeOffsetMs;
        const auto next = t.lastStepIndex + 1;
        const float swing = voice.rhythm.swing;
        const double slotMs = TempoGrid::slotTimeMs (origin, d, next) + Swing::offset (next, d, swing);

        if (slotMs < horizonMs)
        {
            // A fresh start (or a new grid) right after a step: its first slot passes unplayed.
            // Measured on the grid, so that humanize moves a step's time but not its pace.
            const double gridMs = TempoGrid::slotTimeMs (t.stepStartMs, d, next);
            if (isTooSoon (voice, t, gridMs))
            {
                t.lastStepIndex = next;
                continue;
            }

            t.pacedStepMs = gridMs;
            advanceVoice (voice, t);
            const auto step = scheduleStep ((int) i, slotMs, now);

            // One slot per step played: two offsets can differ by up to 80 ms, so a step moved
            // back by its offset may lie a slot or two behind the one before it, and counting the
            // slot that holds it from the grid would pass over slots that never sounded. Only the
            // slots a late timer really slept through, since this step or the one before it was
            // due, are lost.
            const double dueMs = std::max (slotMs, t.lastStepMs);
            t.lastStepIndex = next + std::max<std::int64_t> (0, TempoGrid::slotIndex ((now - dueMs) / d));
            t.lastStepMs = slotMs;
            t.humanizeOffsetMs = humanizeTimingOffsetMs (voice.humanize, random);

            // Ratchet repeats fill the step up to the next one's own time, swung and humanized.
            const auto following = t.lastStepIndex + 1;
            sendRepeats (step,
                         TempoGrid::slotTimeMs (t.stepStartMs + t.humanizeOffsetMs, d, following)
                             + Swing::offset (following, d, swing) - slotMs,
                         now);
        }
    }
}

double StepScheduler::nextInternalSlotMs (bool* shared) const
{
    ZENDREL_ASSERT_HELD (engineLock);
    // The same slot, with the same arithmetic, as scheduleInternalSteps takes next, so that the
    // run planned for it finds it due.
    double earliest = std::numeric_limits<double>::infinity();
    double following = std::numeric_limits<double>::infinity();

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto& t = timing[i];

        // A voice that is off has no work; whoever turns it on says so (voiceTimingEdited),
        // which wakes the timer to plan anew.
        if (! voices[i].active)
            continue;

        const double d = stepDurationMs ((int) i);
        if (! TempoGrid::isUsableStepLength (d))
            continue;

        if (! exactlyEqual (t.stepDurationMs, d))
            return -std::numeric_limits<double>::infinity();

        const auto next = t.lastStepIndex + 1;
        const double slotMs = TempoGrid::slotTimeMs (t.stepStartMs + t.humanizeOffsetMs, d, next)
                              + Swing::offset (next, d, voices[i].rhythm.swing);
        following = std::min (following, std::max (earliest, slotMs));
        earliest = std::min (earliest, slotMs);
    }

    if (shared != nullptr)
        *shared = following <= earliest + NoteSender::kImmediateSendMs;
    return earliest;
}

void StepScheduler::rejoinClock (int tick)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (tick < clockStartTick || tick <= lastClockTick)
    {
        clockStartTick = tick;
        lastClockTick = tick - 1;
    }

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& t = timing[i];
        t.ticksPerStep = ticksPerStep (voices[i].division);
        t.nextClockTick = StepGrid::nextGridTickAfter (clockStartTick, tick - 1, t.ticksPerStep);
    }
}

void StepScheduler::handleClockTick (int tick, double now, double offset, const ClockTracker* smoothing)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (tick <= lastClockTick)
    {
        // The sender started counting again (MIDI Start while we were already playing): every
        // voice restarts on this tick, instead of waiting until the new count reaches the old one.
        clockStartTick = tick;
        for (auto& t : timing)
        {
            t.nextClockTick = tick;
            t.ticksPerStep = 0;
        }
    }

    const float effectiveTempo = host.getEffectiveTempo();
    const double tickMs = TempoGrid::tickDurationMs (effectiveTempo);

    // A negative offset is realised by deciding a step a few ticks early and sending it after
    // the rest of the offset.
    int extra = 0;
    double delay = offset;

    // Smoothing decides each step ahead of its tick and sends it at the tick's fitted time.
    const auto fittedTickMs = smoothing != nullptr ? smoothing->getPulseIntervalMs() : std::nullopt;

    if (fittedTickMs.has_value())
    {
        extra = (int) juce::jlimit (0.0, (double) kMaxTicksOfLookAhead,
                                    std::ceil ((kSmoothingLeadMs - offset) / *fittedTickMs));
    }
    else if (offset < 0.0 && tickMs > 0.0)
    {
        extra = (int) std::min (std::ceil (-offset / tickMs), (double) kMaxTicksOfLookAhead);
        delay = std::max (0.0, extra * tickMs + offset);
    }

    const int e = tick + extra;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        const int ticks = ticksPerStep (voice.division);

        if (t.ticksPerStep != ticks && t.ticksPerStep != 0)
        {
            // The division changed while following: the next multiple of the new step on the grid
            // counted from the start tick (a multiple equal to "now" is passed over).
            t.nextClockTick = StepGrid::nextGridTickAfter (clockStartTick, e, ticks);
        }

        t.ticksPerStep = ticks;

        if (e >= t.nextClockTick)
        {
            const int dueTick = t.nextClockTick;
            // The next step is the next multiple of the step on the grid counted from the start
            // tick. (Counting from e instead would shift the whole grid by the look-ahead of the
            // first step after a start, turning a negative offset into a late one.)
            t.nextClockTick = e >= clockStartTick ? StepGrid::nextGridTickAfter (clockStartTick, e, ticks) : e + ticks;

            // A faulty clock may send pulses, or Start and Stop, at any rate; the voice steps no
            // faster than at the fastest tempo the internal clock has. The pulses still count, so
            // the voice is on its grid again as soon as the clock makes sense. (Measured between
            // the ticks that decide the steps: a change of the sync offset moves a step's send
            // time, not its pace.)
            if (isTooSoon (voice, t, now))
                continue;

            t.pacedStepMs = now;
            t.lastStepMs = now;
            t.stepStartMs = now;
            t.lastStepIndex = 0;
            t.stepDurationMs = StepGrid::stepDurationMs (voice.division, effectiveTempo);
            t.humanizeOffsetMs = 0.0;
            host.clockStepDecided();
            advanceVoice (voice, t);

            // Smoothed, a step belongs to its own grid tick (a change of the look-ahead may
            // decide it a tick late or early); one whose fitted time has passed goes now. A swung
            // step goes at its own place between the ticks after its grid tick.
            const auto slot = ticks > 0 ? (dueTick - clockStartTick) / ticks : 0;
            const double swingTicks = Swing::offset (slot, ticks, voice.rhythm.swing);
            const double wholeTicks = std::floor (swingTicks);
            const double stepTickMs = fittedTickMs.value_or (tickMs);
            const double sendTime = fittedTickMs.has_value()
                                        ? std::max (now, *smoothing->predictPulseMs (dueTick - tick + (int) wholeTicks)
                                                             + offset + (swingTicks - wholeTicks) * stepTickMs)
                                        : now + delay + swingTicks * tickMs;
            sendRepeats (scheduleStep ((int) i, sendTime, now),
                         Swing::span (slot, ticks, voice.rhythm.swing) * stepTickMs, now);
        }
    }

    lastClockTick = tick;
}

double StepScheduler::stepDurationMs (int index) const
{
    return StepGrid::stepDurationMs (voices[(size_t) index].division, host.getEffectiveTempo());
}

void StepScheduler::advanceVoice (VoiceParameters& voice, VoiceTiming& t)
{
    const auto next = StepOrder::next (voice.rhythm.direction, voice.currentStep, voice.sequenceLength,
                                       t.playedSinceReset, t.order, random);
    const int pos = next.step;

    // At the end of a pass the pattern is the pass just played, as it was heard: each step evolved
    // when it was reached. (Nothing of it was heard when the voice has not stepped since a start
    // or a restore.)
    if (next.passEnded)
        voice.history.record (voice.currentLoop());

    // A restored loop is heard as pictured before lock and mutation touch it again: for a whole
    // pass after the one it came back in (forward, passes end at the wrap to step 0).
    const bool wrapped = voice.rhythm.direction == VoiceRhythm::forward ? pos == 0 : next.passEnded;
    if (wrapped && t.wrapsHeldAsRestored > 0)
        --t.wrapsHeldAsRestored;
    if (t.wrapsHeldAsRestored == 0)
        voice.evolveStep (pos, random, &userScales);
    else
        voice.holdStep (pos, random, &userScales);
    voice.currentStep = pos;
    t.playedSinceReset = true;
}

bool StepScheduler::anyVoiceSoloed() const
{
    return std::any_of (voices.begin(), voices.end(), [] (const VoiceParameters& v) { return v.isSolo.load(); });
}

NoteEvent StepScheduler::buildNoteEvent (int index)
{
    auto& voice = voices[(size_t) index];
    const auto& t = timing[(size_t) index];

    NoteEvent event;
    event.output = pool.getOutput (t.outputSlot);
    event.channel = voice.midiChannel;
    event.previousNote = voice.currentNote;
    event.voiceId = t.voiceId;

    const int step = voice.currentStep;
    const bool gateOpen = step >= 0 && step < (int) voice.gatePattern.size() && voice.gatePattern[(size_t) step]
                          && voice.rhythm.letsStepSound (step, voice.sequenceLength);
    const bool silent = voice.isMuted || (anyVoiceSoloed() && ! voice.isSolo) || ! gateOpen
                        || voice.midiDeviceID.isEmpty() || step >= (int) voice.sequence.size();

    if (silent)
    {
        voice.currentNote = -1;
        return event;
    }

    event.note = voice.sequence[(size_t) step];
    // At the output only: the pattern keeps its note, the sent one is what ends it later.
    if (keyTranspose != nullptr)
        event.note = keyTranspose->transpose (voice, event.note, &userScales);
    event.velocity = humanizedVelocity (voice.velocity, voice.humanize, random);

    for (size_t lane = 0; lane < voice.ccLanes.size(); ++lane)
    {
        const auto& l = voice.ccLanes[lane];
        if (l.enabled && CcLane::isAllowedController (l.controller) && step < kPatternSteps)
        {
            event.ccController[lane] = l.controller;
            event.ccValue[lane] = std::clamp (l.values[(size_t) step].load(), l.low(), l.high());
        }
    }

    voice.currentNote = event.note;
    return event;
}

StepScheduler::SentStep StepScheduler::scheduleStep (int index, double sendTime, double now)
{
    auto event = buildNoteEvent (index);
    event.time = sendTime;
    sender.submit (event, now);

    auto& voice = voices[(size_t) index];
    const int count = Ratchets::drawCount (voice.rhythm, event.note >= 0, random);
    voice.rhythm.markRatcheted (voice.currentStep, count > 1);
    return { event, count, voice.rhythm.ratchetDecay };
}

void StepScheduler::sendRepeats (const SentStep& step, double spanMs, double now)
{
    Ratchets::sendRepeats (step.event, step.count, spanMs, step.decay,
                           [this, now] (const NoteEvent& e) { sender.submit (e, now); });
}
