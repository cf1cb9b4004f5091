#pragma once

#include "tests/support/RecordingMidiDevices.h"

#include <cstdint>
#include <optional>
#include <vector>

/** A drum machine that follows Zendrel's clock output, as one on a cable does: it counts the
    Timing Clock pulses it gets, honours Start (the next pulse is pulse 0), Stop (it holds its
    place), Continue (it goes on from its place) and Song Position Pointer (while stopped: its
    place becomes that sixteenth), keeps its own sixteenth grid (a sixteenth every 6 pulses from
    its place) and a tempo estimate from the last beat of pulses. It knows nothing of Zendrel:
    what it gets is all it goes by.

    Feed it what a device received (feed, or take from a recording with takeFrom) in order.
    Single-threaded; for tests and benchmarks. */
class FollowingDrumMachine final
{
public:
    static constexpr int kPulsesPerSixteenth = 6;

    /** A pulse counted while running. */
    struct Pulse
    {
        double timeMs;
        std::int64_t index; // pulses since its Start (or the Song Position it continued from x 6)
    };

    /** One message the device got at `timeMs` (anything but clock messages is ignored). */
    void feed (const juce::MidiMessage& message, double timeMs);

    /** Feeds what `device` received of `sent` from position `from` on (delivered messages only);
        returns the position after the last one, for the next call. */
    size_t takeFrom (const std::vector<RecordingMidiDevices::Sent>& sent, const juce::String& device, size_t from);

    bool isRunning() const noexcept { return running; }
    /** Every pulse counted while running, in order. */
    const std::vector<Pulse>& getPulses() const noexcept { return pulses; }
    /** Every pulse received, running or not, with its time. */
    const std::vector<double>& getPulseTimes() const noexcept { return allPulseTimes; }
    /** The times the machine stopped (a Stop while running). */
    const std::vector<double>& getStops() const noexcept { return stops; }
    /** Its place: the index the next pulse counted will carry. */
    std::int64_t getPosition() const noexcept { return position; }

    /** The time of the counted pulse that starts the sixteenth holding `timeMs` (the last counted
        pulse at or before it, within `toleranceMs` after it, with an index on the sixteenth grid),
        or nothing. */
    std::optional<Pulse> sixteenthAt (double timeMs, double toleranceMs) const;

    /** Tempo from the last 24 pulse intervals received (BPM); nothing before 24. */
    std::optional<double> getTempoEstimate() const;

private:
    bool running = false;
    std::int64_t position = 0;
    std::vector<Pulse> pulses;
    std::vector<double> allPulseTimes;
    std::vector<double> stops;
};
