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
    : host (h), pool (p), sender (s), voices (v), timing (t), random (r), userScales (u), engineLock (lock),
      timeline (lock)
{
}

void StepScheduler::start (double now, int startTick)
{
    ZENDREL_ASSERT_HELD (engineLock);
    transportStartMs = now;
    timeline.restart (now, TempoGrid::beatLengthMs (host.getEffectiveTempo()));
    // A count that started again (the sender's Start) is counted from afresh.
    if (startTick < clockStartTick || startTick == 0)
        clockStartTick = startTick;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];
        voice.currentStep = 0;
        voice.currentNote = -1;
        t.playedSinceReset = false;
        t.order = {};
        t.ticksPerStep = ticksPerStep (voice.division);
        t.nextClockTick = StepGrid::nextGridTickAfter (clockStartTick, startTick - 1, t.ticksPerStep);
        t.stepBeats = (double) stepLengthBeats (voice.division);
        t.lastStepIndex = -1;
        t.humanizeOffsetMs = 0.0;
        t.lastStepMs = -std::numeric_limits<double>::infinity();
        layOnTimeline (voice, t, now, 0.0);
    }

    lastClockTick = -1;
}

void StepScheduler::followOwnTempo (double now, bool leavingClock)
{
    ZENDREL_ASSERT_HELD (engineLock);
    // Leaving a followed clock whose next pulse is overdue, the timeline goes on from that pulse's
    // beat at now: its number goes out now, and the next one a whole interval later.
    if (leavingClock && lastClockTick >= clockStartTick)
    {
        const double nextBeat = (double) (lastClockTick + 1 - clockStartTick) / MidiClock::kPulsesPerBeat;
        if (timeline.beatAt (now) > nextBeat)
            timeline.follow ({ now, nextBeat, timeline.current().beatMs });
    }

    timeline.changeTempo (now, TempoGrid::beatLengthMs (host.getEffectiveTempo()));
}

void StepScheduler::holdStepsUntil (double beat)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (beat < 0.0)
        return;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& t = timing[i];
        const double stepBeats = (double) stepLengthBeats (voices[i].division);
        if (! exactlyEqual (t.stepBeats, stepBeats))
            t.lastStepIndex = -1;
        t.stepBeats = stepBeats;
        // The first slot at or after the beat is the next to play.
        const auto first = (std::int64_t) std::ceil (beat / stepBeats - 1.0e-9);
        t.lastStepIndex = std::max (t.lastStepIndex, first - 1);
    }
}

void StepScheduler::joinRunningGrids (VoiceTiming& t, std::optional<int> followerTickCount) const
{
    ZENDREL_ASSERT_HELD (engineLock);
    // Its first step falls on the timeline's next slot of its step length (the next look lays it).
    t.stepBeats = 0.0;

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
    const double notesOffsetMs = host.getTimelineNotesOffsetMs();

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        layOnTimeline (voice, t, now, notesOffsetMs);
        const double d = t.stepDurationMs;
        if (! TempoGrid::isUsableStepLength (d))
            continue;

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
    const auto& line = timeline.current();
    const double origin = line.originMs() + host.getTimelineNotesOffsetMs();

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto& t = timing[i];

        // A voice that is off has no work; whoever turns it on says so (voiceTimingEdited),
        // which wakes the timer to plan anew.
        if (! voices[i].active)
            continue;

        const double stepBeats = (double) stepLengthBeats (voices[i].division);
        const double d = stepBeats * line.beatMs;
        if (! TempoGrid::isUsableStepLength (d))
            continue;

        if (! exactlyEqual (t.stepBeats, stepBeats))
            return -std::numeric_limits<double>::infinity();

        const auto next = t.lastStepIndex + 1;
        const double slotMs = TempoGrid::slotTimeMs (origin + t.humanizeOffsetMs, d, next)
                              + Swing::offset (next, d, voices[i].rhythm.swing);
        following = std::min (following, std::max (earliest, slotMs));
        earliest = std::min (earliest, slotMs);
    }

    if (shared != nullptr)
        *shared = following <= earliest + NoteSender::kImmediateSendMs;
    return earliest;
}

void StepScheduler::clockChosen()
{
    ZENDREL_ASSERT_HELD (engineLock);
    clockStartTick = 0;
    lastClockTick = -1;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        timing[i].ticksPerStep = ticksPerStep (voices[i].division);
        timing[i].nextClockTick = 0;
    }
}

void StepScheduler::rejoinClock (int tick, std::int64_t number)
{
    ZENDREL_ASSERT_HELD (engineLock);
    const bool restarted = number < 0;
    clockStartTick = tick - (int) std::max<std::int64_t> (0, number);
    lastClockTick = tick - 1;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& t = timing[i];
        t.ticksPerStep = ticksPerStep (voices[i].division);
        const bool onTimeline = ! restarted && exactlyEqual (t.stepBeats, (double) stepLengthBeats (voices[i].division));
        t.nextClockTick = onTimeline ? clockStartTick + (int) (t.lastStepIndex + 1) * t.ticksPerStep
                                     : StepGrid::nextGridTickAfter (clockStartTick, tick - 1, t.ticksPerStep);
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

    // The timeline follows the ticks: this one's beat is its count since the start over 24.
    if (tick >= clockStartTick)
        timeline.follow ({ now, (double) (tick - clockStartTick) / MidiClock::kPulsesPerBeat,
                           TempoGrid::beatLengthMs (effectiveTempo) });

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

            // The slot this step takes on the timeline, so that the internal clock, when it takes
            // over, plays the one after it.
            t.pacedStepMs = now;
            t.lastStepMs = now;
            t.stepBeats = (double) stepLengthBeats (voice.division);
            t.lastStepIndex = dueTick >= clockStartTick ? (dueTick - clockStartTick) / ticks : -1;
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

void StepScheduler::layOnTimeline (const VoiceParameters& voice, VoiceTiming& t, double now, double offsetMs) const
{
    const auto& line = timeline.current();
    const double stepBeats = (double) stepLengthBeats (voice.division);

    if (! exactlyEqual (t.stepBeats, stepBeats))
    {
        // A new step length (or a voice that joined): the slot that holds "now" counts as played;
        // before the timeline's beat 0 (a start still waiting for its bar), none has.
        t.lastStepIndex = std::max<std::int64_t> (-1, TempoGrid::slotIndex (timeline.beatAt (now - offsetMs) / stepBeats));
        t.stepBeats = stepBeats;
        t.humanizeOffsetMs = 0.0;
    }

    // Slot k on beat k x stepBeats of the segment in force: the same origin and beat as the
    // clock's pulse grid, so that a step on a pulse has the pulse's time bit for bit.
    t.stepStartMs = line.originMs() + offsetMs;
    t.stepDurationMs = stepBeats * line.beatMs;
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
