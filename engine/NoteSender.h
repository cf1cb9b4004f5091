#pragma once

#include "base/Clock.h"
#include "base/ThreadCheck.h"
#include "realtime/TimerThread.h"
#include "engine/NoteEvent.h"
#include "engine/NoteQueue.h"
#include "engine/ProgramChanges.h"
#include "realtime/SendLateness.h"
#include "realtime/TimingTrace.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceTiming.h"
#include "midi/MIDIOutputPool.h"

#include <vector>

/** The engine's way out: takes each note event the scheduler makes, keeps it in the queue until
    its time has come, then ends the voice's sounding note where that note went and sends the new
    one through the pool (legato: the note-off always precedes the note-on), between them the voice's
    program when its synth still needs it (ProgramChanges), its lanes' controller
    values just before it, each only when it differs from the last that lane sent there. Every voice's events
    leave in the order they were made.

    Threads: a part of SequencerEngine, called only with the engine lock held (from the timer
    thread, the MIDI input thread and the message thread). The voice list and the timing records it
    reads and writes are the engine's, under the same lock. Allocates nothing.
*/
class NoteSender final
{
public:
    /** Events due within this many ms (what a wait cannot resolve), or in the past, go at once. */
    static constexpr double kImmediateSendMs = TimerThread::kImmediateSendMs;

    /** Sends through `pool`, reads time from `clock` and works on the engine's `voices` and their
        `timing` records (same length and order) under `engineLock`, whose holding debug builds
        check; all of them must outlive the sender. */
    NoteSender (MIDIOutputPool& pool, const Clock& clock, std::vector<VoiceParameters>& voices,
                std::vector<VoiceTiming>& timing, const OwnedCriticalSection& engineLock);

    /** Sends the event at once when its time is at most now + kImmediateSendMs and nothing of its
        voice is still waiting; otherwise queues it (when the queue is full, its oldest event goes
        early rather than out of order). */
    void submit (const NoteEvent& event, double now);

    /** Sends every queued event whose time is at most now + kImmediateSendMs and that is first of
        its voice. */
    void sendDue (double now);

    /** Drops every queued event: a dropped note-on never sounds, but the note its event would have
        ended still ends (now) and its voice sounds nothing. */
    void discardPending();

    /** Forgets every queued event, ending nothing (the caller ends every note at once). */
    void forgetPending() noexcept { pending.clear(); }

    /** Ends the voice's sounding note on the output and channel it went to (nothing when none). */
    void releaseNote (VoiceTiming& timing, double timeMs);

    /** Ends every voice's sounding note now; no voice sounds anything afterwards. */
    void releaseAllNotes();

    int getNumPending() const noexcept { return pending.size(); }

    /** The earliest time a queued event can leave, or infinity when none waits. */
    double nextDueMs() const noexcept { return pending.nextDueMs(); }

    /** The voices' programs and what of them went where (sent between a voice's notes). */
    ProgramChanges& getPrograms() noexcept { return programs; }

    /** How late the last note-ons left against their events' times (a copy). */
    SendLateness getLateness() const noexcept { return lateness; }

    /** Each note-on's lateness (ms) at its sending, the last 10 s of 16 voices at 1/32 and 300
        BPM: written under the engine lock, read by any thread without it. */
    using LatenessTrace = TimingTrace<8192>;
    const LatenessTrace& getLatenessTrace() const noexcept { return latenessTrace; }

private:
    void dispatch (const NoteEvent& event);
    // The event's controller values that differ from what its voice's lanes sent last.
    void sendControllers (const NoteEvent& event, VoiceTiming& timing);
    VoiceTiming* findTiming (std::uint32_t voiceId);
    /** The voice of this timing record (an element of `timing`), as the pool passes it on. */
    SendingVoice sendingVoice (const VoiceTiming& timing) const noexcept;

    MIDIOutputPool& pool;
    const Clock& clock;
    const OwnedCriticalSection& engineLock;
    std::vector<VoiceParameters>& voices; // the engine's, under the engine lock
    std::vector<VoiceTiming>& timing; // the engine's, under the engine lock
    NoteQueue pending; // engine lock: timer, MIDI input and message threads
    ProgramChanges programs; // engine lock: timer, MIDI input and message threads
    SendLateness lateness; // engine lock: written where notes are sent, copied by the message thread
    LatenessTrace latenessTrace; // written under the engine lock; any thread reads (lock-free)
};
