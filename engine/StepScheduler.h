#pragma once

#include "engine/KeyTranspose.h"
#include "engine/NoteEvent.h"
#include "engine/NoteSender.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceTiming.h"
#include "sync/BeatTimeline.h"
#include "sync/ClockTracker.h"
#include "midi/MIDIOutputPool.h"

#include <cstdint>
#include <optional>
#include <vector>

/** Decides when each voice steps, and makes each step's note event with its exact send time:
    on the internal clock and a session's, from the transport's beat timeline (BeatTimeline), slot
    k of a voice on beat k x its step length in beats, moved by the voice's humanize offset; on
    MIDI clock, from the ticks the follower numbers, each voice stepping on the multiples of its
    ticks per step counted from the start tick, moved by the sync offset, while the timeline
    follows the ticks (tick / 24 beats), so that leaving the clock continues from the beat it
    reached. A step advances the voice's playhead, lets the
    step evolve, and hands the event to the NoteSender; at the wrap to step 0 it first keeps the
    loop just played in the voice's history.

    Threads: a part of SequencerEngine, called only with the engine lock held (the timer thread,
    the MIDI input thread and the message thread). The voice list, the timing records and the
    random source it works on are the engine's, under the same lock; so is its own grid state.
*/
class StepScheduler final
{
public:
    /** Look-ahead limit for negative sync offsets; only reached with absurd tempos from a file. */
    static constexpr int kMaxTicksOfLookAhead = 1000;

    /** What the scheduler needs from the engine it works in; called with the engine lock held. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The tempo the voices play at now (BPM): the followed clock's or the engine's own. */
        virtual float getEffectiveTempo() const = 0;

        /** A step falls on this tick of the followed clock (called before its event is made), so
            that the followed tempo can be captured at most once a step. */
        virtual void clockStepDecided() = 0;

        /** How far the notes laid on the timeline lie from their beats (ms): the sync offset on a
            session's timeline, 0 on our own. */
        virtual double getTimelineNotesOffsetMs() const = 0;
    };

    /** Works on the engine's `voices`, their `timing` records (same length and order) and its
        `random` source, names outputs through `pool` and hands events to `sender`; all of them
        must outlive the scheduler. */
    StepScheduler (Host& host, const MIDIOutputPool& pool, NoteSender& sender, std::vector<VoiceParameters>& voices,
                   std::vector<VoiceTiming>& timing, RandomSource& random, const UserScales& userScales,
                   const OwnedCriticalSection& engineLock);

    /** A fresh start at `now`: every playhead at step 0 with nothing sounding, the beat timeline
        from beat 0 at now, and the clock grid counted from `startTick` (the follower's tick count,
        or 0 when not following). A followed clock whose count went on since the last run keeps
        that run's grid: the followers downstream count on through a Stop and Play of ours, so
        every voice's first step waits for its next slot on their count. */
    void start (double now, int startTick);

    /** The beat timeline, on which every grid is laid. */
    const BeatTimeline& getTimeline() const noexcept { return timeline; }

    /** Our own tempo (the host's) from `now` on: a new segment of the timeline when it differs,
        the beat reached kept (a tempo change, the switch to our own clock). `leavingClock`: the
        followed MIDI clock is left, and its next pulse, when overdue, is the beat reached. */
    void followOwnTempo (double now, bool leavingClock = false);

    /** No voice steps before `beat` of the timeline (a follower downstream joins there); nothing
        for a negative beat. */
    void holdStepsUntil (double beat);

    /** From the line's start on, `line`: a session's timeline (beats counted from the bar playing
        started on), or a followed clock carried on at its pace. */
    void followLine (const BeatLine& line) { timeline.follow (line); }

    /** A voice added while playing joins the running grids: `timing` gets its first step at the
        timeline's next slot of its step length and, when `followerTickCount` (the tick the
        follower's next pulse will carry) is given, its first clock step on the first shared
        multiple at or after the next tick to arrive. */
    void joinRunningGrids (VoiceTiming& timing, std::optional<int> followerTickCount) const;

    /** The internal clock: each active voice whose next grid slot on the timeline falls before
        `horizonMs` (the next tick of the timer's grid) advances, and its step is sent or queued
        with that slot's own time. A voice steps at most once a call; slots a late call missed are
        lost. A voice whose step length (in beats) changed, or that is new, counts the slot that
        holds now as played. */
    void scheduleInternalSteps (double now, double horizonMs);

    /** The internal clock's next work: the earliest time (humanized) of an active voice's next
        slot, which scheduleInternalSteps queues once it falls before its horizon; -infinity when
        a voice's grid waits to be laid for a new step length (the next call does that, so it
        is due at once); infinity when no voice can step (a voice that is off counts for
        nothing). The timer sleeps until then. `shared`, when given, tells whether another
        voice's next slot falls within the sender's immediate window of it (voices that step
        together), so that one run would decide and send them all. */
    double nextInternalSlotMs (bool* shared = nullptr) const;

    /** A MIDI clock was chosen: its count starts afresh (its first pulse carries 0), and every
        voice steps on that first pulse, taking up the clock's beat. */
    void clockChosen();

    /** Whether `tick` of the followed clock counts again from its start (the sender's Start
        while the engine played on): it comes before the start tick or the last tick handled. */
    bool isCountRestarted (int tick) const noexcept { return tick < clockStartTick || tick <= lastClockTick; }

    /** The followed clock returns after a loss (or a pause) with `tick`, which takes the pulse
        `number` on the timeline (-1: the count starts again from it), so that every voice's next
        clock step is the slot after its last one on the timeline (on this tick when the count
        starts again). */
    void rejoinClock (int tick, std::int64_t number);

    /** Decide steps this long before their tick's fitted time when smoothing: a pulse arriving
        late by less than this still finds its step queued for the fitted time. */
    static constexpr double kSmoothingLeadMs = 10.0;

    /** MIDI clock: the voices due on this tick (index counted from the last MIDI Start) step now,
        sent after `syncOffsetMs`; a negative offset decides them that much earlier. With a
        `smoothing` tracker that has a line (it was fed this tick's pulse last), each step is
        decided at least kSmoothingLeadMs ahead and sent at its tick's fitted time plus the offset. */
    void handleClockTick (int tick, double now, double syncOffsetMs, const ClockTracker* smoothing = nullptr);

    /** Moves each step's note as it goes out (none: untransposed); it must outlive the scheduler. */
    void setKeyTranspose (const KeyTranspose* keys) noexcept { keyTranspose = keys; }

    /** The followed clock's tick `tick` counted from the start tick (a pulse's number on the
        timeline), or -1 for a tick before it. */
    std::int64_t pulseIndexOf (int tick) const noexcept { return tick >= clockStartTick ? tick - clockStartTick : -1; }

    /** The time of the last start, ms. */
    double getTransportStartMs() const noexcept { return transportStartMs; }

private:
    void layOnTimeline (const VoiceParameters& voice, VoiceTiming& t, double now, double notesOffsetMs) const;
    void advanceVoice (VoiceParameters& voice, VoiceTiming& t);
    bool anyVoiceSoloed() const;
    NoteEvent buildNoteEvent (int index);
    // A step's note event as sent, and how many notes its ratchet makes of it (1: none).
    struct SentStep
    {
        NoteEvent event;
        int count = 1;
        float decay = 0.0f; // the voice's ratchet decay (0..0.5)
    };
    // Sends the step's event at sendTime and draws its ratchet; sendRepeats then sends its
    // repeats within spanMs (from its time to the next step's).
    SentStep scheduleStep (int index, double sendTime, double now);
    void sendRepeats (const SentStep& step, double spanMs, double now);

    Host& host;
    const MIDIOutputPool& pool;
    NoteSender& sender;
    std::vector<VoiceParameters>& voices; // the engine's, under the engine lock
    std::vector<VoiceTiming>& timing; // the engine's, under the engine lock
    RandomSource& random; // the engine's, under the engine lock
    const UserScales& userScales; // the engine's: pitch classes read as atomics at each step
    const OwnedCriticalSection& engineLock; // held by every caller (debug builds check)
    const KeyTranspose* keyTranspose = nullptr; // set at construction on the message thread; reads atomics

    // Engine lock: timer, MIDI input and message threads.
    BeatTimeline timeline;
    double transportStartMs = 0.0; // the last start
    int clockStartTick = 0; // the follower's tick count at the last start; 0 when not following
    int lastClockTick = -1; // the last tick handled since the start, as received
};
