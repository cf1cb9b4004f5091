#pragma once

#include "capture/CaptureRecorder.h"
#include "base/Clock.h"
#include "engine/ClockSource.h"
#include "midi/MIDIClockSync.h"
#include "midi/DeviceRouting.h"
#include "midi/MIDIOutputPool.h"
#include "engine/NoteEvent.h"
#include "engine/NoteQueue.h"
#include "engine/TimerThread.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceTiming.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

/** The sequencer: owns the voices, the transport, the tempo, the clock source, the sync offset,
    the random source and the queue of note events waiting for their time, and plays the voices
    through the MIDI output pool.

    Timing: while playing, the engine's own timer thread runs the timer's work on a fixed 1 ms grid
    (advancing the voices on the internal clock, checking the followed clock) and, between those
    ticks, wakes at the exact send time of the earliest waiting note. Every step is queued with its
    own time and leaves at that time, not at the next tick.

    Threads: the message thread calls everything; the MIDI input thread calls start, stop,
    resetStepPositions and handleClockTick (through the clock follower); the timer thread runs
    runDueWork. Locks, always taken in this order: transportLock (start and stop), engineLock (the
    voice list, the timing records, the pending events, the tempo, the transport start time, the
    clock start tick, the random source and the timer grid), the pool's poolLock. Stop never waits
    for the timer thread while holding engineLock.
*/
class SequencerEngine final
{
public:
    /** Whether start() runs the engine's timer thread, or a test drives the timer's work itself
        (hiResTimerCallback, runDueWork) on a clock it advances. Chosen by the engine's creator. */
    enum class TimerMode
    {
        realTime,
        manual
    };

    static constexpr float kMinTempo = 20.0f, kMaxTempo = 300.0f;
    static constexpr float kMinSyncOffsetMs = -50.0f, kMaxSyncOffsetMs = 50.0f;
    static constexpr double kTimerPeriodMs = 1.0;
    static constexpr int kClockCheckInterval = 100; // timer ticks between clock-health checks
    /** Events due within this many ms (what a wait cannot resolve), or in the past, go at once. */
    static constexpr double kImmediateSendMs = 0.05;
    static constexpr int kMaxTicksOfLookAhead = 1000; // only reached with absurd tempos from a file
    static constexpr float kCaptureTempoStepBpm = 0.01f; // smaller moves of the tempo are not captured

    /** Plays through `pool` (which must outlive the engine), reads time from `clock` and seeds its
        random source once with `seed`. Starts stopped, with one generated voice on channel 1. */
    explicit SequencerEngine (MIDIOutputPool& pool,
                              const Clock& clock = SystemClock::get(),
                              std::uint32_t seed = std::random_device {}(),
                              TimerMode timerMode = TimerMode::realTime);

    /** Stops (silencing every voice) before anything is released. */
    ~SequencerEngine();

    // Transport -----------------------------------------------------------------------------

    /** Starts playing from a fresh start of every voice; does nothing while playing. */
    void start();
    /** Stops the timer, drops queued events and ends every sounding note; nothing while stopped. */
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }

    // Voices --------------------------------------------------------------------------------

    /** Appends a generated voice on channel count + 1, joining the running grid; nothing at 16. */
    void addVoice();
    /** Ends the voice's note and erases it; nothing for a bad index or the last voice. */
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
    /** Message thread: refreshVoiceDevice for every voice. */
    void refreshVoiceDevices();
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
    /** Called once, right after construction, by the owner of the follower (which outlives us). */
    void setClockFollower (MIDIClockSync* follower);

    /** Message thread: from now on `recorder` (null: none) keeps what is played: the pool's notes
        with the voice that sent each, every change of the effective tempo while playing (the
        followed clock's at most once per step, and only by kCaptureTempoStepBpm or more), and
        every start and stop. The recorder must outlive the engine; the engine's end takes it
        from the pool again. */
    void setCaptureRecorder (CaptureRecorder* recorder);

    /** MIDI input thread: one incoming clock tick (index counted from the last MIDI Start). */
    void handleClockTick (int tick);

    // The timer's work ----------------------------------------------------------------------

    /** What the timer thread does at each wake-up: the timer's work when a tick of its 1 ms grid
        has come (counted from the last start), then every waiting note whose time has come.
        Returns when to wake next (ms on the engine's clock): the next grid tick, or the send time
        of the earliest waiting note when that comes first. Tests with TimerMode::manual call it
        and move their clock to the time it returns. */
    double runDueWork();

    /** The timer's work at the current time, as if a tick of the grid were now: sends the waiting
        notes whose time has come and queues every step that falls before now + 1 ms. Tests with
        TimerMode::manual may call it at any time. */
    void hiResTimerCallback();

    /** The scheduling the timer thread obtained at its last start (for the benchmark). */
    TimerThread::Scheduling getTimerScheduling() const noexcept { return timerThread.getScheduling(); }

    // Configuration -------------------------------------------------------------------------

    /** Message thread: the whole set-up as a configuration document. */
    juce::var getState() const;
    /** Message thread, transport stopped: replaces the set-up from a configuration document and
        opens the devices its voices name. */
    void setState (const juce::var& document);

    /** For tests: the number of note events waiting in the queue. */
    int getNumPendingEvents() const;

    /** For tests and benchmarks: the time of the last start (or clock-loss restart), ms. */
    double getTransportStartMs() const;

private:
    // All of these are called with engineLock held.
    std::optional<float> getFollowedTempo() const;
    float getEffectiveTempo() const;
    double stepDurationMs (int index) const;
    void advanceVoice (VoiceParameters& voice);
    VoiceTiming makeTiming (double startMs, double durationMs, int ticks, int nextTick);
    void timerWork (double now, double horizonMs);
    void checkClockHealth (double now);
    void scheduleInternalSteps (double now, double horizonMs);
    void sendDueEvents (double now);
    NoteEvent buildNoteEvent (int index);
    void dispatchNoteEvent (const NoteEvent& event);
    void scheduleStep (int index, double sendTime, double now);
    void releaseNote (VoiceTiming& timing, double timeMs);
    /** The voice of this timing record (an element of `timing`), as the pool passes it on. */
    SendingVoice sendingVoice (const VoiceTiming& timing) const noexcept;
    void releaseAllNotes();
    void discardPendingEvents();
    void restartInternalGrids (double now);
    bool anyVoiceSoloed() const;
    void appendGeneratedVoice();
    VoiceTiming* findTiming (std::uint32_t voiceId);
    void captureTempo();
    /** Opens the decided device (no lock held) and returns its slot, or -1 when it does not play. */
    int openRoutedDevice (const DeviceRouting::Decision& decision);
    int indexOfVoice (const VoiceParameters* voice) const;

    MIDIOutputPool& pool;
    const Clock& clock;
    const TimerMode timerMode;

    // Guarded by engineLock: message, timer and MIDI input threads.
    std::vector<VoiceParameters> voices;
    double transportStartMs = 0.0;
    int clockStartTick = 0;
    std::vector<VoiceTiming> timing; // same length and order as voices
    NoteQueue pendingEvents;
    RandomSource random;
    float tempo = 120.0f;
    std::uint32_t nextVoiceId = 1;
    double timerOriginMs = 0.0;   // the timer grid's tick 0: the last start
    double nextTimerTickMs = 0.0; // the next tick of the timer grid to serve
    double nextWakeMs = 0.0;      // when the timer thread will wake next
    int clockCheckCounter = 0;    // timer ticks since the last clock-health check
    float capturedBpm = -1.0f;    // the tempo last given to the capture recorder; < 0: none yet

    std::atomic<float> syncOffsetMs { 0.0f }; // any thread

    // Locks, always taken in this order: transportLock, engineLock, then the pool's poolLock.
    juce::CriticalSection transportLock; // serialises start and stop (and the timer thread's)
    juce::CriticalSection engineLock;    // the engine lock (re-entrant)

    std::atomic<bool> playing { false };                          // any thread
    std::atomic<int> clockSource { (int) ClockSource::Internal }; // any thread
    std::atomic<MIDIClockSync*> follower { nullptr };             // set once by the message thread
    std::atomic<bool> clockLost { false };                        // any thread
    std::atomic<int> lastClockTick { -1 }; // MIDI input thread writes, any thread reads
    std::atomic<CaptureRecorder*> captureRecorder { nullptr }; // message thread writes, any reads

    // Started by start() and stopped by stop() (under transportLock); declared last, so that it
    // stops before anything its work uses goes away.
    TimerThread timerThread;

    JUCE_DECLARE_NON_COPYABLE (SequencerEngine)
};
