#pragma once

#include "engine/Clock.h"
#include "engine/MIDIClockSync.h"
#include "engine/MIDIOutputPool.h"
#include "engine/VoiceParameters.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

/** Which clock drives the steps. */
enum class ClockSource : int
{
    Internal = 0,  // the engine's own tempo
    MidiClock = 1  // incoming MIDI clock ticks
};

/** One step's MIDI work: switch the voice's sounding note off, then (when `note` >= 0) a new
    note on at `deviceIdentifier` / `channel`. */
struct NoteEvent
{
    double time = 0.0;             // ms on the engine's clock: when to send
    juce::String deviceIdentifier; // the voice's device when the event was built
    int channel = 1;
    int note = -1;                 // note to switch on, -1 for none
    int velocity = 0;              // 0 when no note
    int previousNote = -1;         // the voice's note when the event was built, -1 for none
    std::uint32_t voiceId = 0;     // the voice that built it (see VoiceTiming::voiceId)
};

/** Per-voice timing state, one record per voice, same index. */
struct VoiceTiming
{
    double stepStartMs = 0.0;     // origin of the internal-clock grid
    std::int64_t lastStepIndex = -1; // the last grid slot that produced a step; -1 = none yet
    double stepDurationMs = 0.0;  // step length the grid was built with; 0 = not yet known
    double humanizeOffsetMs = 0.0; // timing offset of the next internal-clock step
    int nextClockTick = 0;        // MIDI clock tick at or after which the next step plays
    int ticksPerStep = 0;         // ticks per step nextClockTick was set with; 0 = not yet known

    // Where the voice's sounding note really went, so that its note-off reaches the same device
    // and channel even when the voice is re-routed, removed or its queued events are dropped.
    std::uint32_t voiceId = 0;    // unique within the engine; ties queued events to their voice
    int soundingNote = -1;        // the note switched on and not yet off, -1 = none
    juce::String soundingDevice;
    int soundingChannel = 1;
};

/** The sequencer: owns the voices, the transport, the tempo, the clock source, the sync offset,
    the random source and the queue of note events waiting for their time, and plays the voices
    through the MIDI output pool from a 1 ms high-resolution timer (internal clock) or from
    incoming MIDI clock ticks.

    Threads: the message thread calls everything; the MIDI input thread calls start, stop,
    resetStepPositions and handleClockTick (through the clock follower); the timer thread runs
    hiResTimerCallback. The engine lock guards the voice list, the timing records, the pending
    events, the tempo, the transport start time, the clock start tick and the random source; it is
    always taken before the pool's lock.
*/
class SequencerEngine final : private juce::HighResolutionTimer
{
public:
    /** Whether start() runs the real 1 ms timer, or a test calls hiResTimerCallback() itself. */
    enum class TimerMode
    {
        realTime,
        manual
    };

    static constexpr float kMinTempo = 20.0f, kMaxTempo = 300.0f;
    static constexpr float kMinSyncOffsetMs = -50.0f, kMaxSyncOffsetMs = 50.0f;
    static constexpr int kTimerPeriodMs = 1;
    static constexpr int kClockCheckInterval = 100; // timer callbacks between clock-health checks
    static constexpr double kImmediateSendMs = 0.5;
    static constexpr int kMaxTicksOfLookAhead = 1000; // only reached with absurd tempos from a file

    /** Plays through `pool` (which must outlive the engine), reads time from `clock` and seeds its
        random source once with `seed`. Starts stopped, with one generated voice on channel 1. */
    explicit SequencerEngine (MIDIOutputPool& pool,
                              const Clock& clock = SystemClock::get(),
                              std::uint32_t seed = std::random_device {}(),
                              TimerMode timerMode = TimerMode::realTime);

    /** Stops (silencing every voice) before anything is released. */
    ~SequencerEngine() override;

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
    /** Message thread: stores the voice's device identifier and name (empty for "No Device"). */
    void setVoiceDevice (VoiceParameters* voice, const juce::String& identifier, const juce::String& name);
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

    /** MIDI input thread: one incoming clock tick (index counted from the last MIDI Start). */
    void handleClockTick (int tick);

    /** The 1 ms timer's work. Public so that tests with TimerMode::manual can drive it. */
    void hiResTimerCallback() override;

    // Configuration -------------------------------------------------------------------------

    /** Message thread: the whole set-up as a configuration document. */
    juce::var getState() const;
    /** Message thread, transport stopped: replaces the set-up from a configuration document. */
    void setState (const juce::var& document);

    /** For tests: the number of note events waiting in the queue. */
    int getNumPendingEvents() const;

    /** For tests and benchmarks: the time of the last start (or clock-loss restart), ms. */
    double getTransportStartMs() const;

private:
    /** The followed clock's tempo while MIDI clock is the source and arrives. */
    std::optional<float> getFollowedTempo() const;
    float getEffectiveTempo() const;
    double stepDurationMs (int index) const;
    void advanceVoice (VoiceParameters& voice);
    VoiceTiming makeTiming (double startMs, double durationMs, int ticks, int nextTick);
    NoteEvent buildNoteEvent (int index);
    void dispatchNoteEvent (const NoteEvent& event);
    void scheduleStep (int index, double sendTime, double now);
    void releaseNote (VoiceTiming& timing);
    void releaseAllNotes();
    void discardPendingEvents();
    void restartInternalGrids (double now);
    bool anyVoiceSoloed() const;
    void appendGeneratedVoice();
    VoiceTiming* findTiming (std::uint32_t voiceId);

    MIDIOutputPool& pool;
    const Clock& clock;
    const TimerMode timerMode;

    // Guarded by lock: message, timer and MIDI input threads.
    std::vector<VoiceParameters> voices;
    double transportStartMs = 0.0;
    int clockStartTick = 0;
    std::vector<VoiceTiming> timing; // same length and order as voices
    std::deque<NoteEvent> pendingEvents;
    RandomSource random;
    float tempo = 120.0f;
    std::uint32_t nextVoiceId = 1;

    std::atomic<float> syncOffsetMs { 0.0f }; // any thread
    int clockCheckCounter = 0;               // timer thread only
    juce::CriticalSection lock;              // the engine lock
    juce::CriticalSection transportLock;     // serialises start and stop (and the timer's start/stop)
    std::atomic<bool> playing { false };     // any thread
    std::atomic<int> clockSource { (int) ClockSource::Internal }; // any thread
    std::atomic<MIDIClockSync*> follower { nullptr }; // set once by the message thread
    std::atomic<bool> clockLost { false };   // any thread
    std::atomic<int> lastClockTick { -1 };   // MIDI input thread writes, any thread reads

    JUCE_DECLARE_NON_COPYABLE (SequencerEngine)
};
