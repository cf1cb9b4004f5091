#pragma once

#include "base/Clock.h"
#include "base/ThreadCheck.h"
#include "midi/MidiInputListener.h"
#include "sync/MidiClock.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>

/** Follows the MIDI clock of one input: turns Start, Continue and Stop into transport callbacks,
    numbers the clock pulses (24 per beat) and estimates the sender's tempo from the arrival times
    of the most recent pulses.

    The follower listens to the input pool and follows the slot of the input chosen as clock
    source (or is itself an input's callback); its callbacks run on that input's thread. The
    queries may be called from any thread.
*/
class MIDIClockSync final : public juce::MidiInputCallback, public MidiInputListener
{
public:
    static constexpr int kPulsesPerBeat = MidiClock::kPulsesPerBeat;
    static constexpr int kWindowSize = 96; // pulses: four beats
    static constexpr int kMinPulsesForEstimate = 24;
    static constexpr double kMinBpm = MidiClock::kMinFollowedBpm;
    static constexpr double kMaxBpm = MidiClock::kMaxFollowedBpm;
    static constexpr double kDefaultBpm = 120.0;
    static constexpr double kJumpBpm = 5.0; // a raw estimate further away restarts the window
    static constexpr double kFineBpm = 1.0; // up to this, the fine smoothing applies
    static constexpr double kClockTimeoutMs = 2000.0;

    /** Times pulses with `clock` (which must outlive the follower). */
    explicit MIDIClockSync (const Clock& clock = SystemClock::get());

    /** Called on the MIDI input thread: onStart on Start, on Continue and on the first pulse
        after reset() unless the sender is already playing; onStop on Stop; onClockTick once per
        pulse with its tick index (0 at Start or at the first pulse after reset(); Continue keeps
        counting). Set them before the input starts delivering.
    */
    std::function<void()> onStart, onStop;
    std::function<void (int)> onClockTick;

    /** Called on the MIDI input thread with every well-formed Timing Clock, Start, Continue, Stop
        and Song Position Pointer (MidiClock::isClockMessage), before the callbacks above: for
        passing the followed clock on. (The follower itself ignores Song Position Pointer.) Set it
        before the input starts delivering.
    */
    std::function<void (const juce::MidiMessage&)> onClockMessage;

    /** MIDI input thread. Handles Timing Clock, Start, Continue and Stop, passes those and Song
        Position Pointer on (onClockMessage), and ignores everything else, malformed clock
        messages (a clock status with data bytes) among it. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** MIDI input thread: the pool's delivery, followed when it comes from the followed slot. */
    void handleInputMessage (int slot, const juce::MidiMessage& message, double nowMs) noexcept override;

    /** The input pool's slot to follow (-1: none). Message thread; set it after reset() or
        resetTimingWindow(), and before them wait for the pool's deliveries in flight. */
    void setFollowedSlot (int slot) noexcept { followedSlot.store (slot); }
    int getFollowedSlot() const noexcept { return followedSlot.load(); }

    /** True while a pulse has arrived since reset() and the last one is less than 2000 ms old.
        Any thread.
    */
    bool isReceivingClock() const;

    /** The tempo estimate in BPM, 20..300; 120 until the first estimate. Any thread. */
    double getBpm() const;

    /** The tick index that the next pulse will carry. Any thread. */
    int getTickCount() const;

    /** Back to idle: not receiving, not playing, tick count 0, tempo 120, empty window. Message
        thread, only while no input delivers to the follower.
    */
    void reset();

    /** Empties the timing window, keeping tempo, tick count and transport state. Message thread,
        only while no input delivers to the follower.
    */
    void resetTimingWindow();

private:
    void handleClockPulse();
    void storeTimestamp (double now);
    void restartWindow (double now);
    void updateTempoEstimate (double now);

    const Clock& clock;

    // Written on the MIDI input thread (reset() on the message thread); read from any thread; atomic.
    std::atomic<bool> running { false };
    std::atomic<double> bpm { kDefaultBpm };
    std::atomic<double> lastClockTime { 0.0 };
    std::atomic<int> tickCount { 0 };
    std::atomic<bool> playing { false };
    std::atomic<int> followedSlot { -1 }; // written on the message thread

    // MIDI input thread only; reset() and resetTimingWindow() touch them from the message thread
    // while no input delivers, so stopping the input orders the accesses (inputThread checks it in
    // debug builds).
    OneThreadAtATime inputThread;
    std::array<double, kWindowSize> timestamps {};
    int count = 0;
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (MIDIClockSync)
};
