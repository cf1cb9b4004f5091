#pragma once

#include "sync/ForwardedClockQueue.h"
#include "sync/OffsetGlide.h"
#include "sync/TempoGrid.h"

#include <cstdint>
#include <optional>

class ClockTracker;

/** The followed MIDI clock as the clock outputs pass it on. Raw, each pulse goes at its arrival
    plus the output's offset. Smoothed (the tracker has a line), the pulses are made anew on the
    line's grid: each arrival gives the pulses up to kLeadMs ahead of it (less the output's
    offset), each at its fitted time plus the offset, so a pulse can go before a late one arrives,
    and one pulse goes for each that arrives (one given ahead is not given again when its own
    arrives). Start, Stop, Continue and Song Position Pointer go at their arrival plus the offset,
    behind the pulses that arrived before them: the pulses given ahead that have not gone are
    taken back. A negative offset counts as 0 for what is passed on.

    The same count holds across a change between raw and smoothed, and across a line the tracker
    starts afresh. A pulse given ahead that went before a Stop the sender sent before that pulse
    (the Stop came later than the pulse's fitted time) stays sent, and the sender's own is then
    not passed on; a Start or a Song Position Pointer counts afresh.

    Threads: a part of ClockOutputs, under its lock (the MIDI input thread). Nothing allocates.
*/
class FollowedClockRegenerator final
{
public:
    /** What the tracker's line says at a pulse's arrival. */
    struct FittedLine
    {
        double latestPulseMs = 0.0; // the fitted time of the pulse just arrived
        double pulseIntervalMs = 0.0;
    };

    /** Pulses are given this long ahead of their fitted time: what the steps are decided ahead
        by, so that a pulse goes at its fitted time however late its own arrives. */
    static constexpr double kLeadMs = 10.0;
    static constexpr int kMaxLookAheadPulses = 8;
    /** The most one message gives an output at once (a queue must have room for it). */
    static constexpr int kMostGivenAtOnce = kMaxLookAheadPulses + 1;
    /** The closest two pulses passed on may be (ms): a pulse of a clock at TempoGrid::kFastestBpm. */
    static constexpr double kFastestPulseMs = 60000.0 / ((double) TempoGrid::kFastestBpm * MidiClock::kPulsesPerBeat);

    /** MIDI input thread: the line of `tracker` for the pulse it was just fed, when it predicts;
        nothing for a null tracker (no smoothing). */
    static std::optional<FittedLine> lineOf (const ClockTracker* tracker);

    /** A pulse arrived (and was not dropped): `line` is the tracker's line with it, or nothing to
        pass it on raw. */
    void pulseArrived (const std::optional<FittedLine>& line) noexcept;

    /** Gives `queue` the pulses it is owed after the latest arrival at `now`, sent with `offset`. */
    void givePulses (ForwardedClockQueue& queue, const OffsetGlide& offset, double now) const noexcept;

    /** Gives `queue` a Start, Stop, Continue or Song Position Pointer that arrived at `now`. */
    void giveMessage (ForwardedClockQueue& queue, const OffsetGlide& offset, const juce::uint8* bytes, int size,
                      double now) const noexcept;

    /** Pulses arrived so far: the number of the next one. */
    std::int64_t arrivedPulses() const noexcept { return arrived; }

private:
    static double sendTimeOf (const ForwardedClockQueue& queue, const OffsetGlide& offset, double unshiftedMs,
                              double now) noexcept;

    std::int64_t arrived = 0;
    bool smoothed = false; // the latest pulse came with a line
    double latestFittedMs = 0.0, intervalMs = 0.0;
};
