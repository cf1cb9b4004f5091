#pragma once

#include "engine/SequencerEngine.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <memory>

/** An engine on a manual clock and manual timer over the recording MIDI fake, with a clock
    follower and clock tracker wired the way the main screen wires them, and two listed output devices "dev-a" and
    "dev-b". Time moves only when the test says so. */
struct EngineRig
{
    static constexpr double kTickMs120 = 60000.0 / (120.0 * 24.0);

    explicit EngineRig (std::uint32_t seed = 42);
    ~EngineRig();

    /** Gives voice `index` a fixed, always-sounding pattern: note 60 + step, lock 1, all gates on,
        on device `device` (empty for none) and channel `channel`. */
    void makeSteady (int index, const juce::String& device = "dev-a", int channel = 1);

    /** Runs the timer's work (runDueWork) every `stepMs` until `ms` have passed (it runs at the
        current time first). */
    void runFor (double ms, double stepMs = 1.0);

    /** The running system's refresh of the device list: the pool's list, then every voice routed
        anew by it. */
    void refreshDevices();

    /** Does what the engine's timer thread does for `ms`: runs its work, moves the clock to the
        wake-up time the work asks for, and again, until `ms` have passed. Returns how many times
        the work ran. */
    int playFor (double ms);

    /** Plays as playFor does, but running the work at least once a millisecond, until a note
        event waits in the queue; then moves the clock halfway to its send time: the moment
        between a note's scheduling and its sending. False when no event was queued within
        `maxMs`. */
    bool playUntilAnEventWaits (double maxMs);

    /** Feeds one MIDI message to the follower, as the clock input's thread would. */
    void feed (const juce::MidiMessage& message);

    /** Feeds `count` clock pulses at `tickMs` intervals, running the timer's work every `stepMs`
        in between. The first pulse arrives at the current time. */
    void feedTicks (int count, double tickMs = kTickMs120, double stepMs = 0.25);

    /** The recorded note-ons (optionally only those of one channel). */
    std::vector<RecordingMidiDevices::Sent> noteOns (int channel = 0) const;

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    std::unique_ptr<MIDIOutputPool> pool;
    MIDIClockSync follower { clock };
    ClockTracker tracker { clock }; // fed every clock message before the follower, as the session does
    std::unique_ptr<SequencerEngine> engine;
};

/** The note numbers of recorded messages, in order. */
std::vector<int> notesOf (const std::vector<RecordingMidiDevices::Sent>& sent);
