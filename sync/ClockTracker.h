#pragma once

#include "base/Clock.h"
#include "base/ThreadCheck.h"
#include "realtime/TimingTrace.h"
#include "sync/MidiClock.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

/** Tracks an incoming MIDI clock beside the follower: a least-squares line of pulse arrival time
    against pulse index over the last 64 beats gives the sender's tempo and phase, from which the
    engine can predict when a coming pulse is due (for smoothing), and the health of the clock:
    jitter, drift (how fast its pulse interval changes) and dropouts.

    The line leaves out single pulses far off it (a late USB packet), and starts afresh when
    several in a row are off on the same side (a tempo change), after a gap of more than three
    pulse intervals (a dropout), and at Start, Stop and Continue, so that a new tempo is tracked
    within a beat.

    Threads: handleMessage, addPulse, restart and the predictions belong to the MIDI input thread
    (the engine asks for predictions from its clock-tick handling, which runs there). reset() is
    for the message thread while no input delivers. getHealth may be called from any thread.
    Everything is fixed storage: nothing allocates or locks. Each pulse's arrival error against
    the line goes to a trace (getArrivalErrors) that the sync panel draws.
*/
class ClockTracker final
{
public:
    static constexpr int kPulsesPerBeat = MidiClock::kPulsesPerBeat;
    static constexpr int kFitPulses = 64 * kPulsesPerBeat; // the line's window
    static constexpr int kJitterPulses = 4 * kPulsesPerBeat;
    static constexpr int kMinFitPulses = 3; // before this many, no tempo
    static constexpr int kMinPredictionPulses = kPulsesPerBeat; // before this many, no prediction
    static constexpr double kDropoutIntervals = 3.0; // a longer gap is a dropout
    static constexpr double kMinBpm = MidiClock::kMinFollowedBpm, kMaxBpm = MidiClock::kMaxFollowedBpm;
    static constexpr double kDriftSpanMs = 60000.0; // drift is measured over the last minute
    static constexpr int kMinDriftBeats = 8;

    /** What the panel and the lamp show. */
    struct Health
    {
        bool tracking = false; // a line has been fitted since the last restart
        double bpm = 0.0; // the line's tempo, 20..300
        double jitterMs = 0.0; // p99 of |arrival - fitted time| over the last 4 beats
        // Valid when hasDrift: how fast the tracked pulse interval changes, in millionths of it
        // per minute (positive: the interval grows, the sender slows down), over the last minute.
        double driftPpmPerMinute = 0.0;
        bool hasDrift = false; // a whole minute of steady clock (at least kMinDriftBeats beats)
        int dropouts = 0; // gaps of more than three intervals since reset()
    };

    /** Timestamps pulses with `clock` (which must outlive the tracker). */
    explicit ClockTracker (const Clock& clock = SystemClock::get());

    /** MIDI input thread: a Timing Clock is a pulse arriving now; Start, Continue and Stop restart
        the line; everything else is ignored. */
    void handleMessage (const juce::MidiMessage& message);

    /** MIDI input thread: one pulse that arrived at `arrivalMs`. */
    void addPulse (double arrivalMs);

    /** MIDI input thread: forgets the line (the sender restarted its transport). */
    void restart();

    /** Message thread, while no input delivers: as restart, and the dropout count back to 0. */
    void reset();

    /** MIDI input thread: the fitted time of the pulse `ahead` pulses after the latest one (0: the
        latest itself), or nothing before the line has kMinPredictionPulses or while its tempo is
        well outside 20..300 BPM (a burst of pulses after a stall says nothing about the next ones). */
    std::optional<double> predictPulseMs (int ahead) const;

    /** MIDI input thread: the line's pulse interval (ms), when it predicts (as above). */
    std::optional<double> getPulseIntervalMs() const;

    /** Any thread. */
    Health getHealth() const;

    /** Each pulse's arrival minus the time the line gave it before it came (ms), at its arrival:
        the last 10 s even at 300 BPM, for the sync panel to draw. Written on the MIDI input thread;
        any thread reads it without a lock. */
    using ArrivalErrors = TimingTrace<2048>;
    const ArrivalErrors& getArrivalErrors() const noexcept { return arrivalErrors; }

private:
    struct Line
    {
        double intercept = 0.0; // fitted time of the latest pulse, ms after its arrival
        double slope = 0.0; // ms per pulse
    };

    struct DriftBeat
    {
        double meanIndex = 0.0; // pulse index counted from the restart
        double meanMs = 0.0;
        double endMs = 0.0; // arrival of its last pulse
    };

    void restartFrom (int keep);
    bool isOffTheLine (double arrivalMs);
    void fitLine();
    void publishJitter();
    void addToDriftBeat (double arrivalMs);
    void fitDrift();
    double timeAt (int age) const; // arrival of the pulse `age` pulses before the latest

    const Clock& clock;

    // MIDI input thread only (reset() from the message thread while no input delivers), which
    // inputThread checks in debug builds.
    mutable OneThreadAtATime inputThread;
    std::array<double, kFitPulses> arrivals {};
    std::array<bool, kFitPulses> offLine {};
    int newest = -1; // ring slot of the latest pulse
    int count = 0; // pulses in the ring
    std::int64_t pulsesSinceRestart = 0;
    Line line;
    bool fitted = false;
    bool predicting = false; // fitted over kMinPredictionPulses, at a tempo in range
    double residualScaleMs = 1.5; // running RMS of the residuals on the line
    int offRun = 0; // consecutive pulses off the line on one side
    int offSide = 0;

    std::array<DriftBeat, 320> driftBeats {}; // a minute of beats at 300 BPM, and a little faster
    int driftNewest = -1;
    int driftCount = 0;
    double driftFirstMs = 0.0; // the end of the first beat since the restart
    double beatIndexSum = 0.0, beatMsSum = 0.0, beatBaseMs = 0.0;
    int beatPulses = 0;

    ArrivalErrors arrivalErrors; // the MIDI input thread writes; any reads (lock-free)

    // Written on the MIDI input thread (reset() on the message thread); read by any; atomic.
    std::atomic<bool> tracking { false };
    std::atomic<double> bpm { 0.0 };
    std::atomic<double> jitterMs { 0.0 };
    std::atomic<double> driftPpmPerMinute { 0.0 };
    std::atomic<bool> hasDrift { false };
    std::atomic<int> dropouts { 0 };

    JUCE_DECLARE_NON_COPYABLE (ClockTracker)
};
