#pragma once

#include "base/Clock.h"
#include "engine/NoteSender.h"
#include "engine/SessionAnchoring.h"
#include "engine/StepScheduler.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceTiming.h"
#include "engine/WakePlan.h"
#include "midi/DeviceRouting.h"
#include "midi/MIDIOutputPool.h"
#include "midi/TransportObserver.h"
#include "realtime/TimerThread.h"
#include "sync/ClockOutputRouting.h"
#include "sync/ClockOutputSetting.h"
#include "sync/ClockOutputs.h"
#include "sync/ClockSource.h"
#include "sync/ClockTracker.h"
#include "sync/ClockWatch.h"
#include "sync/MIDIClockSync.h"
#include "sync/SessionTimeline.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

class CaptureRecorder;

/** The sequencer: owns the voices, the transport, the tempo, the clock source, the sync offset,
    the random source and the queue of note events waiting for their time, and plays the voices
    through the MIDI output pool. It is the façade of its parts, and only coordinates them: a
    StepScheduler decides when the voices step and makes their note events, a NoteSender queues
    and sends them, a WakePlan says when the TimerThread runs the timer's work next, a ClockWatch
    judges the followed clock's health, SessionAnchoring lays the grids on a session's beats,
    ClockOutputs gives clock and ClockOutputRouting routes it; the engine holds the state they
    share and the locks that guard it.

    The timer thread wakes only at the ticks of its 1 ms grid that have work (WakePlan). A change
    from another thread that moves that work (start, stop, tempo, sync offset, a voice added,
    removed or re-routed, a clock tick, a load, clock settings) wakes it to plan anew. While
    stopped, it wakes only for clock output, and with none it sleeps. The editor's changes to a
    voice's pattern wake nothing; a new division or turning a voice on or off is told with
    voiceTimingEdited, so a voice that is off costs no wake-ups and one turned on is seen at the
    next tick.

    Threads: the message thread calls everything; the MIDI input thread calls start, stop,
    resetStepPositions, handleClockTick and forwardClockMessage (through the clock follower);
    Link's threads call sessionChanged; the timer thread, which lives as long as the engine, runs
    runDueWork, which also starts and stops the transport when a session's peers do (start/stop
    sync). The operations marked "message thread" assert it in debug builds. Locks, always taken
    in this order: transportLock (start and stop), engineLock (the voice list, the timing records,
    the pending events, the tempo, the grids, the random source, the timer grid and the clock
    outputs), the pool's poolLock. Stop never waits for the timer thread while holding engineLock,
    and start and stop create, join and allocate nothing: they change the state and wake the
    thread. What is shared with a session's peers (its tempo, Play and Stop) is asked of it
    outside engineLock.
*/
class SequencerEngine final : private TimerThread::Work, private StepScheduler::Host, private ClockOutputRouting::Host
{
public:
    /** Whether the engine has its own timer thread (for its whole life), or a test drives the
        timer's work itself (runDueWork) on a clock it advances. Chosen by the engine's creator. */
    enum class TimerMode
    {
        realTime,
        manual
    };

    static constexpr float kMinTempo = 20.0f, kMaxTempo = 300.0f;
    static constexpr float kMinSyncOffsetMs = -50.0f, kMaxSyncOffsetMs = 50.0f;
    static constexpr double kTimerPeriodMs = 1.0;
    static constexpr int kClockCheckInterval = ClockWatch::kCheckInterval; // timer ticks between clock-health checks
    /** Events due within this many ms (what a wait cannot resolve), or in the past, go at once. */
    static constexpr double kImmediateSendMs = NoteSender::kImmediateSendMs;
    static constexpr int kMaxTicksOfLookAhead = StepScheduler::kMaxTicksOfLookAhead;
    static constexpr float kCaptureTempoStepBpm = 0.01f; // smaller moves of the tempo are not captured

    /** Plays through `pool` (which must outlive the engine), reads time from `clock` and seeds its
        random source once with `seed`. Starts stopped, with one generated voice on channel 1. */
    explicit SequencerEngine (MIDIOutputPool& pool,
                              const Clock& clock = SystemClock::get(),
                              std::uint32_t seed = std::random_device {}(),
                              TimerMode timerMode = TimerMode::realTime);

    /** Stops (silencing every voice), then ends the timer thread, before anything is released. */
    ~SequencerEngine() override;

    // Transport -----------------------------------------------------------------------------

    /** Starts playing from a fresh start of every voice and wakes the timer thread; does nothing
        while playing. */
    void start();
    /** Drops queued events and ends every sounding note; nothing while stopped. When it returns,
        the timer's work sends nothing more from before the stop: a run that held the engine lock
        has finished, and a later one finds the transport stopped. */
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }

    // Voices --------------------------------------------------------------------------------

    /** Message thread: appends a generated voice on channel count + 1, joining the running grid;
        nothing at 16. */
    void addVoice();
    /** Message thread: ends the voice's note and erases it; nothing for a bad index or the last
        voice. */
    void removeVoice (int index);
    int getNumVoices() const;
    /** The voice record, or null. Valid until the next addVoice, removeVoice or setState. */
    VoiceParameters* getVoice (int index);
    /** Message thread: stores the voice's device identifier and name (empty for "No Device") and
        routes the voice as DeviceRouting decides from the pool's list, opening the device first
        (without holding the engine lock). */
    void setVoiceDevice (VoiceParameters* voice, const juce::String& identifier, const juce::String& name);
    /** Message thread, after a refresh of the pool's list: routes the voice anew as DeviceRouting
        decides (a device found under a new identifier becomes the voice's; a device away leaves
        the voice silent but keeps its strings) and returns the decision, for the row to show. */
    DeviceRouting::Decision refreshVoiceDevice (VoiceParameters* voice);
    /** Message thread: refreshVoiceDevice for every voice, then refreshClockOutputs. */
    void refreshVoiceDevices();
    /** Any thread: a voice record's division or its `active` flag changed (the editor writes the
        field itself); the timer thread plans anew, so the new step length starts at the next tick
        instead of after the old step, and a voice turned on plays from the next tick. */
    void voiceTimingEdited() { wakeTimerToPlanAnew(); }
    /** Message thread: the loops the voice played (its history, at most 16), newest first; none
        for a record that is not one of the engine's voices. */
    std::vector<PlayedLoop> getLoopHistory (const VoiceParameters* voice) const;
    /** Message thread: puts `loop` back into the voice's pattern (notes, gates and length) from
        its next step on; the loop it replaces enters the history. Draws nothing from the random
        source, so every other voice plays on exactly as it would have. False when `voice` is not
        one of the engine's voices or the loop has no steps. */
    bool restoreLoop (VoiceParameters* voice, const PlayedLoop& loop);
    /** Moves every voice's playhead to step 0. */
    void resetStepPositions();

    // Tempo and clock -----------------------------------------------------------------------

    /** The followed clock's tempo while MIDI clock is received, else the engine's own (BPM). */
    float getTempo() const;
    /** Stores the engine's own tempo, limited to 20..300 BPM. */
    void setTempo (float bpm);
    float getSyncOffsetMs() const noexcept { return syncOffsetMs.load(); }
    /** Stores the sync offset for MIDI clock, limited to -50..+50 ms. */
    void setSyncOffsetMs (float ms);
    ClockSource getClockSource() const noexcept { return (ClockSource) clockSource.load(); }
    /** Switches the clock, clears "clock lost" and drops queued events (their note-offs still go). */
    void setClockSource (ClockSource source);
    /** True after the followed clock stopped arriving and the engine fell back to its own. */
    bool isClockLost() const noexcept { return clockLost.load(); }
    /** Message thread: called once, right after construction, by the owner of the follower (which
        outlives us). */
    void setClockFollower (MIDIClockSync* follower);
    /** Message thread: called once, right after construction, by the owner of the clock tracker
        (which outlives us and is fed each pulse before the follower numbers it). */
    void setClockTracker (const ClockTracker* tracker);

    /** Smoothing: while on, steps under MIDI clock leave at the tracker's fitted time for their
        tick plus the sync offset, decided ahead of the tick, instead of at the tick's arrival, so
        the sender's jitter stays out of the notes (deliberately uneven pulses are evened out too).
        Until the tracker has a line (after Start, a tempo change or a dropout) the arrival counts.
        Any thread; takes effect at the next tick. */
    void setSmoothing (bool on) noexcept { smoothing = on; }
    bool isSmoothing() const noexcept { return smoothing.load(); }

    /** MIDI input thread: one incoming clock tick (index counted from the last MIDI Start). */
    void handleClockTick (int tick);

    // Session timeline (Link): with the clock source Link the tempo is the session's and the
    // voices' slots lie on its beats (SessionAnchoring). Play starts on the session's next bar;
    // with start/stop sync on, Play and Stop are shared with the peers.

    /** Message thread: called once, right after construction, by the owner of the session
        (which outlives us); it gets the start/stop sync setting at once. */
    void setSessionTimeline (SessionTimeline* timeline);
    /** Any thread, Link's own among them (no allocation, no engine lock): the session's tempo,
        transport or peers changed; the timer thread looks at it now. */
    void sessionChanged();
    /** Message thread: share Play and Stop with the session's peers (saved with the set-up). */
    void setLinkStartStopSync (bool on);
    bool isLinkStartStopSync() const noexcept { return linkStartStopSync.load(); }
    /** Any thread: the other peers in the session while Link is the clock source, else -1. */
    int getNumSessionPeers() const;

    /** Message thread: from now on `recorder` (null: none) keeps what is played: the pool's notes
        with the voice that sent each (as the pool's send observer), and, as the engine's transport
        observer, every start and stop and every change of the effective tempo while playing (the
        followed clock's at most once per step, and only by kCaptureTempoStepBpm or more). The
        recorder must outlive the engine; the engine's end takes it from the pool again. */
    void setCaptureRecorder (CaptureRecorder* recorder);

    // Clock output: Timing Clock 24 times a beat to the outputs chosen (ClockOutputs says when,
    // ClockOutputRouting which devices). A stop (Play/Pause, Stop, a load, a switch to MIDI
    // clock) sends Stop. While an output has a negative offset, playing starts that much later
    // for notes and clocks alike, so nothing is ever due before the press.

    /** Message thread: ClockOutputRouting::setClockOutput; wakes the timer thread. */
    void setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled, float offsetMs)
    {
        clockRouting.setClockOutput (identifier, name, enabled, offsetMs);
    }
    /** Message thread: the outputs chosen for clock, away devices too, in the order chosen. */
    std::vector<ClockOutputSetting> getClockOutputs() const { return clockRouting.getClockOutputs(); }
    /** Message thread: whether clock output `index` (of getClockOutputs) gets clock now. */
    bool isClockOutputConnected (int index) const { return clockRouting.isClockOutputConnected (index); }
    /** Message thread: pulses while stopped (default on), so that followers show the tempo before
        Start; Start re-anchors them to the transport start. */
    void setClockWhileStopped (bool on) { clockRouting.setClockWhileStopped (on); }
    bool isClockWhileStopped() const { return clockRouting.isClockWhileStopped(); }
    /** Message thread, after a refresh of the pool's list: routes every clock output anew. */
    void refreshClockOutputs() { clockRouting.refreshClockOutputs(); }

    /** MIDI input thread: a message of the followed clock (Timing Clock, Start, Stop, Continue,
        Song Position Pointer), passed on to every clock output at its arrival plus the output's
        offset (a negative one counts as 0) while the clock source is MIDI clock. The follower's
        onClockMessage calls it, before the follower acts on the message. */
    void forwardClockMessage (const juce::MidiMessage& message);

    // The timer's work ----------------------------------------------------------------------

    /** The timer's work: what the timer thread does at each wake-up. The work of a tick of the
        1 ms grid (counted from the last start) when one has come since the last (the clock-health
        check when its time has come, the due notes, the steps before the next tick), else every
        waiting note or clock message whose time has come. Returns when to run next (ms on the
        engine's clock), as WakePlan plans it; infinity while stopped with no clock output. Tests
        with TimerMode::manual call it and move their clock to that time. */
    double runDueWork() override;

    /** How exactly the timer thread must meet the time runDueWork returned (WakePlan). */
    WakePrecision nextRunPrecision() const noexcept override { return nextWakePrecision; }

    /** For tests and the benchmark's reference player, TimerMode::manual only: the work of a tick
        of the timer's grid as if one fell now (the clock-health count, the due notes, and every
        step before now + 1 ms), however little time has passed, without moving the grid. This
        stands for a plain 1 ms timer, and lets a test count clock-health checks while its clock
        stands still. */
    void runTimerTickNowForTests();

    /** The scheduling the timer thread obtained when it started (for the benchmark). */
    TimerThread::Scheduling getTimerScheduling() const noexcept { return timerThread.getScheduling(); }
    /** How many times the timer thread has woken to run its work (for the benchmarks). */
    std::uint64_t getTimerRuns() const noexcept { return timerThread.getRuns(); }
    /** How long (ms) the timer thread has spun in all to meet its times (for the benchmarks). */
    double getTimerSpunMs() const noexcept { return timerThread.getSpunMs(); }

    // Configuration -------------------------------------------------------------------------

    /** Message thread: the whole set-up as a configuration document. */
    juce::var getState() const;
    /** Message thread, transport stopped: replaces the set-up from a configuration document and
        opens the devices its voices name. */
    void setState (const juce::var& document);

    /** Message thread: the p99 of sent minus intended time over the last 1000 note-ons (ms), into
        `ms`; false before any note was sent. */
    bool getSendLatenessP99Ms (double& ms) const;

    /** For tests: the number of note events waiting in the queue. */
    int getNumPendingEvents() const;

    /** For tests and benchmarks: the time of the last start (or clock-loss restart), ms. */
    double getTransportStartMs() const;

private:
    void startTransport (bool shareWithSession);
    void stopTransport (bool shareWithSession);
    // The timer thread, before taking engineLock: the session's Play and Stop, when shared.
    void followSessionTransport (bool sessionPlaying);
    // All of these are called with engineLock held.
    void followSession (const SessionSnapshot& session, double now);
    std::optional<float> getFollowedTempo() const;
    bool isFollowingClock() const noexcept;
    float getEffectiveTempo() const override;
    void clockStepDecided() override;
    void restartTimerGrid (double originMs);
    void runTick (double now, double horizonMs);
    void fallBackToOwnClock (double now);
    WakePlan::NextWork nextWork() const;
    VoiceTiming makeTiming (double startMs, double durationMs, int ticks, int nextTick);
    void appendGeneratedVoice();
    void captureTempo();
    int indexOfVoice (const VoiceParameters* voice) const;
    // ClockOutputRouting::Host
    const juce::CriticalSection& getClockOutputsLock() const noexcept override { return engineLock; }
    void clockOutputsChanged() override { wakeTimer(); }
    void wakeTimer();
    void wakeTimerToPlanAnew();

    MIDIOutputPool& pool;
    const Clock& clock;
    const TimerMode timerMode;

    // Guarded by engineLock: message, timer and MIDI input threads.
    std::vector<VoiceParameters> voices;
    std::vector<VoiceTiming> timing; // same length and order as voices
    RandomSource random;
    float tempo = 120.0f;
    std::uint32_t nextVoiceId = 1;
    // The transport as the timer's work and the clock ticks see it: set at the end of start's
    // locked part, cleared at the beginning of stop's. `playing` changes first, outside the lock,
    // so a run that passed its unlocked check and then waited for the lock across a stop (or the
    // first half of a start) finds this false and does nothing.
    bool running = false;
    // The timer thread plans and reads these; start() and handleClockTick (MIDI input thread)
    // reset or read them.
    double timerOriginMs = 0.0; // the timer grid's tick 0: the last start
    double nextTimerTickMs = 0.0; // the next tick of the grid to serve (the thread wakes at those with work)
    double nextWakeMs = 0.0; // when the timer thread will wake next
    WakePrecision nextWakePrecision = WakePrecision::any; // the timer thread's only: what that wake-up sends
    float capturedBpm = -1.0f; // the tempo last given to the transport observer; < 0: none yet

    // The engine's parts, working on the members above under engineLock (declared after them).
    NoteSender sender; // the pending events and the sounding notes
    StepScheduler scheduler; // the grids: transport start time, clock start tick, last clock tick
    SessionAnchoring sessionAnchoring { voices, timing }; // the grids on a session's beats
    ClockWatch clockWatch; // the followed clock's health checks

    // Engine lock: the timer thread sends, the MIDI input thread forwards, the message thread
    // routes. Declared after `pool`, which it sends through.
    ClockOutputs clockOutputs { pool };
    // Message thread only; changes clockOutputs under engineLock.
    ClockOutputRouting clockRouting { *this, pool, clockOutputs, clock };

    std::atomic<float> syncOffsetMs { 0.0f }; // any thread

    // Locks, always taken in this order: transportLock, engineLock, then the pool's poolLock.
    juce::CriticalSection transportLock; // serialises start and stop
    juce::CriticalSection engineLock; // the engine lock (re-entrant)

    std::atomic<bool> playing { false }; // any thread
    std::atomic<int> clockSource { (int) ClockSource::Internal }; // any thread
    std::atomic<MIDIClockSync*> follower { nullptr }; // set once by the message thread
    std::atomic<const ClockTracker*> tracker { nullptr }; // set once by the message thread
    std::atomic<bool> smoothing { false }; // any thread
    std::atomic<bool> clockLost { false }; // any thread
    std::atomic<TransportObserver*> transportObserver { nullptr }; // message thread writes, any reads
    std::atomic<SessionTimeline*> sessionTimeline { nullptr }; // set once by the message thread
    std::atomic<bool> linkStartStopSync { false }; // message thread writes, any reads
    // The session's transport at the timer thread's last look; -1: not looked yet (the message
    // thread sets that when Link is chosen or sync turned on, so only a change is followed).
    std::atomic<int> lastSessionPlaying { -1 };

    // TimerMode::realTime: started by the constructor and ended by the destructor, on the
    // engine's creator's thread. Declared last, so that it ends before anything its work uses
    // goes away.
    TimerThread timerThread;

    JUCE_DECLARE_NON_COPYABLE (SequencerEngine)
};
