#pragma once

#include "base/Clock.h"
#include "engine/MidiMapHolder.h"
#include "engine/KeyTranspose.h"
#include "engine/ClockHandover.h"
#include "engine/NoteSender.h"
#include "engine/SessionAnchoring.h"
#include "engine/StepScheduler.h"
#include "engine/VoiceList.h"
#include "engine/WakePlan.h"
#include "midi/MIDIOutputPool.h"
#include "realtime/TimerThread.h"
#include "sync/ClockOutputRouting.h"
#include "sync/ClockOutputs.h"
#include "sync/ClockSource.h"
#include "sync/ClockTracker.h"
#include "sync/ClockWatch.h"
#include "sync/MIDIClockSync.h"
#include "sync/SessionTimeline.h"
#include "sync/TransportReport.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

class CaptureRecorder;

/** The sequencer: owns the voices, the transport, the tempo, the clock source, the sync offset,
    the random source and the queue of note events waiting for their time, and plays the voices
    through the MIDI output pool. The façade of its parts, it coordinates and they decide: VoiceList
    keeps the voices and routes them, StepScheduler decides when they step, NoteSender sends their
    notes, WakePlan says when the TimerThread runs the timer's work, ClockWatch judges the followed
    clock's health, SessionAnchoring lays the grids on a session's beats, ClockOutputs gives clock,
    ClockOutputRouting routes it, and TransportReport tells the capture what the transport does.

    A change that moves the timer's work (start, stop, tempo, sync offset, a voice added, removed or
    re-routed, a clock tick, a load, clock settings) wakes the timer thread to plan anew.

    Threads: the message thread calls everything; the MIDI input thread calls start, stop,
    resetStepPositions, handleClockTick and forwardClockMessage (through the clock follower), and
    setTempo (off Link), setSyncOffsetMs, withVoice and voiceTimingEdited (learned controls);
    Link's threads call sessionChanged; the timer thread, which lives as long as the engine, runs
    runDueWork, which starts and stops the transport itself when a session's peers do (start/stop
    sync). "Message thread" operations assert it in debug builds. Locks, always in this order:
    transportLock (start and stop), engineLock (the voices and timing records, the pending events,
    the tempo, the grids, the random source, the timer grid, the clock outputs), the pool's
    poolLock. Stop never waits for the timer thread while holding engineLock; start and stop
    create, join and allocate nothing. A session's peers are asked (tempo, Play, Stop) outside it.
*/
class SequencerEngine final : private TimerThread::Work,
                              private StepScheduler::Host,
                              private VoiceList::Host,
                              private ClockOutputRouting::Host
{
public:
    /** The engine's own timer thread (for its whole life), or a test runs the timer's work itself
        (runDueWork) on a clock it advances. */
    enum class TimerMode
    {
        realTime,
        manual
    };

    static constexpr float kMinTempo = 20.0f, kMaxTempo = 300.0f;
    static constexpr float kMinSyncOffsetMs = -50.0f, kMaxSyncOffsetMs = 50.0f;
    static constexpr double kTimerPeriodMs = 1.0;
    static constexpr int kClockCheckInterval = ClockWatch::kCheckInterval; // timer ticks between health checks
    static constexpr double kImmediateSendMs = NoteSender::kImmediateSendMs; // due this soon: sent at once

    /** Plays through `pool` (which must outlive the engine), reads time from `clock` and seeds its
        random source once with `seed`. Starts stopped, with one generated voice on channel 1. */
    explicit SequencerEngine (MIDIOutputPool& pool, const Clock& clock = SystemClock::get(),
                              std::uint32_t seed = std::random_device {}(), TimerMode timerMode = TimerMode::realTime);

    /** Stops (silencing every voice), then ends the timer thread, before anything is released. */
    ~SequencerEngine() override;

    // Transport -----------------------------------------------------------------------------

    /** Starts from a fresh start of every voice and wakes the timer thread; nothing while playing. */
    void start();
    /** Drops queued events and ends every sounding note; nothing while stopped. When it returns,
        the timer's work sends nothing more from before the stop. */
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }

    // Voices --------------------------------------------------------------------------------

    /** Message thread: a generated voice on channel count + 1, joining the running grid; none at 16. */
    void addVoice();
    /** Message thread: ends the voice's note and erases it; nothing for a bad index or the last one. */
    void removeVoice (int index);
    int getNumVoices() const;
    /** The voice record, or null. Valid until the next addVoice, removeVoice or setState. */
    VoiceParameters* getVoice (int index);
    /** Message thread: stores the voice's device identifier and name (empty for "No Device") and
        routes it (VoiceList::setDevice). */
    void setVoiceDevice (VoiceParameters* voice, const juce::String& identifier, const juce::String& name)
    {
        voiceList.setDevice (voice, identifier, name);
        sendProgramsWhileStopped(); // the device's synth gets the voice's program
    }
    /** Message thread: the voice's program and bank (ProgramChanges::choose), sent before its next
        note-on, or at once while stopped. Nothing for a record that is not one of the voices. */
    void setVoiceProgram (VoiceParameters* voice, const ProgramSetting& setting);
    /** Message thread, after a refresh of the pool's list: routes the voice anew and returns the
        decision, for the row to show (VoiceList::refreshDevice). */
    DeviceRouting::Decision refreshVoiceDevice (VoiceParameters* voice) { return voiceList.refreshDevice (voice); }
    /** Message thread: refreshVoiceDevice for every voice, then refreshClockOutputs. */
    void refreshVoiceDevices();
    /** Any thread: a voice's division or `active` flag changed (the editor writes the field); the
        timer plans anew, so the new step length, or the voice turned on, plays from the next tick. */
    void voiceTimingEdited() { wakeTimerToPlanAnew(); }
    /** Message thread: the loops the voice played (at most 16), newest first; none for a record
        that is not one of the engine's voices. */
    std::vector<PlayedLoop> getLoopHistory (const VoiceParameters* v) const { return voiceList.getLoopHistory (v); }
    /** Message thread: puts `loop` back into the voice's pattern from its next step on, the loop it
        replaces entering the history; it plays as pictured to the end of that pass and through one
        whole pass more, its steps taking the draws they would have, so every other voice plays on
        as it would have. False for a record not the engine's or a loop of no steps. */
    bool restoreLoop (VoiceParameters* voice, const PlayedLoop& loop) { return voiceList.restoreLoop (voice, loop); }
    /** Any thread (learned controls, on the MIDI input thread): runs `edit` on voice `index` under
        the engine lock, so that the records cannot move meanwhile; false for no such voice. */
    template <typename Edit>
    bool withVoice (int index, Edit&& edit)
    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        return index >= 0 && index < (int) voices.size() ? (edit (voices[(size_t) index]), true) : false;
    }
    /** Moves every voice's playhead to step 0. */
    void resetStepPositions();
    /** Message thread: turns a voice's lane on, its values drawn anew, or off (VoiceList). */
    void setCcLaneEnabled (VoiceParameters* v, int lane, bool on) { voiceList.setCcLaneEnabled (v, lane, on); }
    /** Message thread: the set-up's own scales, to list, add, edit and rename (UserScales); a voice
        takes one by writing its `userScale` slot, and edits reach the voices at their next step. */
    UserScales& getUserScales() noexcept { return userScales; }
    /** The transpose keyboard, moving every following voice's notes as they go out (KeyTranspose). */
    KeyTranspose& getKeyTranspose() noexcept { return keyTranspose; }
    const KeyTranspose& getKeyTranspose() const noexcept { return keyTranspose; }
    /** Message thread: deletes a scale, its voices playing Chromatic from their next step; returns their indexes. */
    std::vector<int> deleteUserScale (int slot) { return voiceList.dropUserScale (userScales, slot); }

    // Tempo and clock -----------------------------------------------------------------------

    /** The followed clock's tempo while MIDI clock is received, else the engine's own (BPM). */
    float getTempo() const;
    /** Stores the engine's own tempo, limited to 20..300 BPM. Any thread while Link is not the
        clock source; on Link the message thread (the session's peers are asked). */
    void setTempo (float bpm);
    float getSyncOffsetMs() const noexcept { return syncOffsetMs.load(); }
    /** Stores the sync offset for MIDI clock, limited to -50..+50 ms. */
    void setSyncOffsetMs (float ms);
    ClockSource getClockSource() const noexcept { return (ClockSource) clockSource.load(); }
    /** Switches the clock, clears "clock lost" and drops queued events (their note-offs still go). */
    void setClockSource (ClockSource source);
    /** True after the followed clock stopped arriving and the engine fell back to its own. */
    bool isClockLost() const noexcept { return clockLost.load(); }
    /** Message thread, once, right after construction, by their owner (they outlive us): the
        clock follower, and the tracker fed each pulse before the follower numbers it. */
    void setClockFollower (MIDIClockSync* follower);
    void setClockTracker (const ClockTracker* tracker);

    /** Any thread, from the next tick: steps under MIDI clock leave at the tracker's fitted time for
        their tick plus the sync offset, decided ahead, so the sender's jitter stays out of the notes;
        until the tracker has a line (after Start, a tempo change or a dropout) the arrival counts. */
    void setSmoothing (bool on) noexcept { smoothing = on; }
    bool isSmoothing() const noexcept { return smoothing.load(); }

    /** MIDI input thread: one incoming clock tick (index counted from the last MIDI Start). */
    void handleClockTick (int tick);

    // Session timeline (Link): the tempo is the session's and the voices' slots lie on its beats
    // (SessionAnchoring); Play starts on its next bar; with start/stop sync, Play and Stop are shared.

    /** Message thread, once, right after construction, by its owner (it outlives us). */
    void setSessionTimeline (SessionTimeline* timeline);
    /** Any thread, Link's among them (no allocation, no lock): the session changed; the timer looks. */
    void sessionChanged();
    /** Message thread: share Play and Stop with the session's peers (saved with the set-up). */
    void setLinkStartStopSync (bool on);
    bool isLinkStartStopSync() const noexcept { return sessionAnchoring.isStartStopSync(); }
    /** Any thread: the other peers in the session while Link is the clock source, else -1. */
    int getNumSessionPeers() const;

    /** Message thread: from now on `recorder` (null: none) keeps what is played: the pool's notes
        (its send observer), every start and stop, and the tempo while playing (the transport
        observer, told as TransportReport says; the followed clock's at most once a step). It must
        outlive the engine; the engine's end takes it from the pool again. */
    void setCaptureRecorder (CaptureRecorder* recorder);

    // Clock output: ClockOutputs says when, ClockOutputRouting to which devices. While an output has
    // a negative offset, playing starts that much later, so nothing is ever due before the press.

    /** Message thread: gives clock to a device, or stops (ClockOutputRouting::setClockOutput). */
    void setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled, float offsetMs);
    /** Message thread: the outputs chosen for clock, away devices too, in the order chosen. */
    std::vector<ClockOutputSetting> getClockOutputs() const { return clockRouting.getClockOutputs(); }
    /** Message thread: whether clock output `index` (of getClockOutputs) gets clock now. */
    bool isClockOutputConnected (int index) const { return clockRouting.isClockOutputConnected (index); }
    /** Message thread: how much later than its time (ms) what clock output `index` sends at
        `sendMs` goes: its offset, as far as a glide to a new one has come there. */
    double getClockOutputSendDelayAt (int index, double sendMs) const { return clockRouting.getSendDelayAt (index, sendMs); }
    /** Message thread: pulses while stopped (default on), re-anchored to the transport at Start. */
    void setClockWhileStopped (bool on) { clockRouting.setClockWhileStopped (on); }
    bool isClockWhileStopped() const { return clockRouting.isClockWhileStopped(); }
    /** Message thread, after a refresh of the pool's list: routes every clock output anew. */
    void refreshClockOutputs() { clockRouting.refreshClockOutputs(); }

    /** MIDI input thread, before the follower acts on it: a message of the followed clock, passed
        on to every clock output at its arrival plus the output's offset while following. */
    void forwardClockMessage (const juce::MidiMessage& message);
    /** Any thread, no lock: followed pulses not passed on, for coming faster than 1000 BPM. */
    std::uint64_t getDroppedClockPulses() const noexcept { return clockOutputs.getDroppedPulses(); }

    // The timer's work ----------------------------------------------------------------------

    /** The timer's work at each wake-up: a tick's work (health check, due notes, steps before the next
        tick) when one has come, else what is due. Returns when to run next (ms, WakePlan; infinity
        while stopped without clock output); TimerMode::manual tests call it and move their clock. */
    double runDueWork() override;
    /** How exactly the timer thread must meet the time runDueWork returned (WakePlan). */
    WakePrecision nextRunPrecision() const noexcept override { return nextWakePrecision; }

    /** TimerMode::manual, for tests and the benchmark's reference player: what a plain 1 ms timer's
        tick would do now (health count, due notes, steps before now + 1 ms), without moving the grid. */
    void runTimerTickNowForTests();

    /** For the benchmarks: the timer thread's scheduling, its wake-ups, and how long (ms) it spun. */
    TimerThread::Scheduling getTimerScheduling() const noexcept { return timerThread.getScheduling(); }
    std::uint64_t getTimerRuns() const noexcept { return timerThread.getRuns(); }
    double getTimerSpunMs() const noexcept { return timerThread.getSpunMs(); }

    // Configuration -------------------------------------------------------------------------

    /** Message thread, once, by its owner (it outlives us): keeps the set-up's MIDI bindings. */
    void setMidiMapHolder (MidiMapHolder* holder) { midiMapHolder = holder; }

    /** Message thread: the whole set-up as a configuration document. */
    juce::var getState() const;
    /** Message thread, transport stopped: the set-up from a document, the voices' devices opened. */
    void setState (const juce::var& document);

    /** Message thread: the p99 (ms) of sent minus meant time of the last 1000 note-ons; false before any. */
    bool getSendLatenessP99Ms (double& ms) const;
    /** Any thread, no lock: each note-on's sent minus meant time (ms), at its sending (NoteSender). */
    const NoteSender::LatenessTrace& getSendLatenessTrace() const noexcept { return sender.getLatenessTrace(); }

    /** For tests and benchmarks: the note events waiting, and the last start (or clock-loss restart, ms). */
    int getNumPendingEvents() const;
    double getTransportStartMs() const;
    /** For tests and benchmarks, any thread (takes the engine lock): the segment of the transport's
        beat timeline in force now, on which steps and our own clock's pulses lie from its start on. */
    BeatLine getBeatLine() const;

private:
    void startTransport (bool shareWithSession);
    void stopTransport (bool shareWithSession);
    // The timer thread, before taking engineLock: the session's Play and Stop, when shared.
    void followSessionTransport (bool sessionPlaying);
    // All of these are called with engineLock held.
    void followSession (const SessionSnapshot& session, double now);
    std::optional<float> getFollowedTempo() const;
    MIDIClockSync* followedClock() const noexcept; // the follower while MIDI clock is the source
    SessionTimeline* followedSession() const noexcept; // the timeline while Link is the source
    std::optional<int> followerTickCount() const;
    float getEffectiveTempo() const override;
    void clockStepDecided() override;
    double getTimelineNotesOffsetMs() const override { return followedSession() != nullptr ? syncOffsetMs.load() : 0.0; }
    void restartTimerGrid (double originMs);
    void runTick (double now, double horizonMs, ClockWatch::Verdict clockHealth);
    WakePlan::NextWork nextWork (bool withSlots = true) const; // without: no voice's next slot
    void captureTempo();
    // The parts' lock is the engine lock; a re-routed voice or clock output wakes the timer.
    const OwnedCriticalSection& getVoicesLock() const noexcept override { return engineLock; }
    void voiceRerouted() override { wakeTimerToPlanAnew(); }
    const OwnedCriticalSection& getClockOutputsLock() const noexcept override { return engineLock; }
    void clockOutputsChanged() override { wakeTimer(); }
    void wakeTimer();
    void wakeTimerToPlanAnew();
    void sendProgramsWhileStopped() // what ProgramChanges has due, now, unless the transport runs
    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        if (! running)
            sender.getPrograms().sendAllDue (clock.nowMs());
    }

    MIDIOutputPool& pool;
    const Clock& clock;
    const TimerMode timerMode;

    // Locks, always taken in this order: transportLock, engineLock, then the pool's poolLock.
    juce::CriticalSection transportLock; // serialises start and stop
    OwnedCriticalSection engineLock; // the engine lock (re-entrant; knows its holder in debug builds)

    // Guarded by engineLock: message, timer and MIDI input threads.
    std::vector<VoiceParameters> voices;
    std::vector<VoiceTiming> timing; // same length and order as voices
    RandomSource random;
    UserScales userScales; // pitch classes atomic (read at each step); names the message thread's
    float tempo = 120.0f;
    // The transport as the timer's work and the clock ticks see it: set at the end of start's locked
    // part, cleared at the start of stop's; `playing` changes first, outside the lock.
    bool running = false;
    // The timer thread plans; start() and handleClockTick (MIDI input thread) reset or read them.
    double timerOriginMs = 0.0; // the timer grid's tick 0: the last start
    double nextTimerTickMs = 0.0; // the next tick of the grid to serve (the thread wakes at those with work)
    double nextWakeMs = 0.0; // when the timer thread will wake next
    WakePrecision nextWakePrecision = WakePrecision::any; // the timer thread's only: what that wake-up sends

    // The engine's parts, working on the members above under engineLock (declared after them).
    VoiceList voiceList { *this, pool, voices, timing, random }; // the voices' records, routes and loops
    NoteSender sender; // the pending events and the sounding notes
    KeyTranspose keyTranspose; // atomics: the input thread presses keys, each step reads them
    StepScheduler scheduler; // the grids: transport start time, clock start tick, last clock tick
    SessionAnchoring sessionAnchoring { voices, timing, engineLock }; // the grids on a session's beats
    ClockWatch clockWatch; // the followed clock's health checks
    TransportReport transportReport; // what the capture hears of the transport

    // Engine lock: the timer thread sends, the MIDI input thread forwards, the message thread
    // routes (clockRouting, message thread only). Declared after `pool`, which they use.
    ClockOutputs clockOutputs { pool, engineLock };
    ClockOutputRouting clockRouting { *this, pool, clockOutputs, clock };
    ClockHandover handover { scheduler, clockOutputs, sender, engineLock }; // a clock stopping and returning

    std::atomic<float> syncOffsetMs { 0.0f }; // any thread
    std::atomic<bool> playing { false }; // any thread
    std::atomic<int> clockSource { (int) ClockSource::Internal }; // any thread
    std::atomic<MIDIClockSync*> follower { nullptr }; // set once by the message thread
    std::atomic<const ClockTracker*> tracker { nullptr }; // set once by the message thread
    std::atomic<bool> smoothing { false }; // any thread
    std::atomic<bool> clockLost { false }; // any thread
    std::atomic<SessionTimeline*> sessionTimeline { nullptr }; // set once by the message thread
    MidiMapHolder* midiMapHolder = nullptr; // message thread

    // TimerMode::realTime: started by the constructor, ended by the destructor, last, before anything it uses goes.
    TimerThread timerThread;

    JUCE_DECLARE_NON_COPYABLE (SequencerEngine)
};
