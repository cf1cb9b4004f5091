#pragma once

#include "sync/MidiClock.h"
#include "sync/TempoGrid.h"

#include <cstdint>

/** The grid of the MIDI clock Zendrel gives: 24 pulses a beat, pulse n of a run at
    origin + n x 2500 / BPM ms, origin being the transport start. Plain functions, times in ms.

    A pulse's time is computed from its index as n / 24 of a beat, never by adding up periods, so
    nothing drifts; and since every division is a power of two of a beat, n / 24 is exact for a
    pulse on a step boundary, which therefore has bit for bit the time of that step on the voices'
    unhumanized grid (the voices' slot times).
*/
namespace ClockPulseGrid
{
/** One beat at `bpm` (TempoGrid::beatLengthMs): 0 for a tempo no clock runs on, which sends no pulse. */
inline double beatMs (float bpm) { return TempoGrid::beatLengthMs (bpm); }

/** The time of pulse `n` of the grid starting at `originMs` with beats of `beatMs`. */
inline double pulseTimeMs (double originMs, double beatMs, std::int64_t n)
{
    return originMs + ((double) n / (double) MidiClock::kPulsesPerBeat) * beatMs;
}

/** The first pulse whose time lies after `timeMs` (the pulse of the slot that holds `timeMs`
    counts as sent: what a tempo change does, as the voices' grids do); 0 when `timeMs` lies
    before the origin. */
inline std::int64_t firstPulseAfter (double originMs, double beatMs, double timeMs)
{
    if (! TempoGrid::isUsableStepLength (beatMs) || timeMs < originMs)
        return 0;

    auto n = TempoGrid::slotIndex ((timeMs - originMs) / beatMs * (double) MidiClock::kPulsesPerBeat) + 1;

    // The division may round either way; the pulse's own time decides.
    if (pulseTimeMs (originMs, beatMs, n - 1) > timeMs)
        --n;
    else if (pulseTimeMs (originMs, beatMs, n) <= timeMs)
        ++n;

    return n;
}

/** The first pulse whose time is `timeMs` or later: where an output joining the grid begins. */
inline std::int64_t firstPulseFrom (double originMs, double beatMs, double timeMs)
{
    const auto n = firstPulseAfter (originMs, beatMs, timeMs);
    return n > 0 && pulseTimeMs (originMs, beatMs, n - 1) >= timeMs ? n - 1 : n;
}
} // namespace ClockPulseGrid
