#pragma once

#include "sync/MidiClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Tempo and grid arithmetic shared by the voices' grids, the clock Zendrel gives and the timer:
    beat and pulse lengths from a tempo, slots of a grid laid from an origin, and the timer's fixed
    grid. Plain functions of their arguments, all times in ms.
*/
namespace TempoGrid
{
/** The fastest tempo anything plays at (BPM): the internal clock's limit, and the fastest a voice
    steps on MIDI clock, however fast the pulses come. */
constexpr float kFastestBpm = 1000.0f;

/** One beat at `bpm`, in ms, or 0 (no step length: the internal clock skips the voice) for a
    tempo no clock can run on: NaN, -infinity or below 1 BPM (a file may hold 0, -0, or 1e-50,
    which is 0 in single precision). The test comes before the division, so it never divides by
    zero. Tempos above 1000 BPM, +infinity among them, play at 1000: faster, every voice would send
    a note at every timer period. */
inline double beatLengthMs (float bpm)
{
    constexpr float kSlowestBpm = 1.0f;

    if (std::isnan (bpm) || bpm < kSlowestBpm)
        return 0.0;

    return 60000.0 / (double) std::min (bpm, kFastestBpm);
}

/** The tempo that `bpm` plays at (BPM): itself from 1 to 1000, 1000 above, 0 for a tempo that
    plays nothing (beatLengthMs). What the readout shows and the capture records. */
inline float playingTempo (float bpm)
{
    const double beat = beatLengthMs (bpm);
    return beat > 0.0 ? (float) (60000.0 / beat) : 0.0f;
}

/** True for a step length the internal clock can play: finite and positive. */
inline bool isUsableStepLength (double ms)
{
    return std::isfinite (ms) && ms > 0.0;
}

/** One MIDI clock tick at `bpm`, in ms; 0 for a tempo no clock can run on (beatLengthMs). */
inline double tickDurationMs (float bpm)
{
    return beatLengthMs (bpm) / MidiClock::kPulsesPerBeat;
}

/** floor (x) as a grid slot index; values beyond the 64-bit range (absurd tempos from a file)
    stay at its ends instead of overflowing. */
inline std::int64_t slotIndex (double x)
{
    constexpr double kLimit = 9.0e18;
    return (std::int64_t) std::floor (std::clamp (x, -kLimit, kLimit));
}

/** The time of slot `slot` of a grid that starts at `originMs` (the voice's step start plus its
    humanize offset) with steps of `stepMs`. */
inline double slotTimeMs (double originMs, double stepMs, std::int64_t slot)
{
    return originMs + (double) slot * stepMs;
}

/** The last slot of that grid whose time lies before `horizonMs` (strictly). */
inline std::int64_t lastSlotBefore (double originMs, double stepMs, double horizonMs)
{
    auto slot = slotIndex ((horizonMs - originMs) / stepMs);

    // The division may round either way; the slot's own time decides.
    if (slotTimeMs (originMs, stepMs, slot) >= horizonMs)
        --slot;
    else if (slotTimeMs (originMs, stepMs, slot + 1) < horizonMs)
        ++slot;

    return slot;
}

/** The first tick of the timer's fixed grid (originMs + k x periodMs) that lies after `nowMs`.
    Computed from k, never by adding periods up, so the grid does not drift however long it runs;
    ticks that passed unserved are skipped. */
inline double nextTimerTickMs (double originMs, double periodMs, double nowMs)
{
    const auto k = std::max<std::int64_t> (0, slotIndex ((nowMs - originMs) / periodMs) + 1);
    auto next = originMs + (double) k * periodMs;

    if (next <= nowMs)
        next = originMs + (double) (k + 1) * periodMs;

    return next;
}

/** The tick of the timer's grid (originMs + k x periodMs) that decides an event at `timeMs`: the
    last one at or before it, whose run looks ahead to the tick after (and `timeMs` lies before
    that). Computed from k as nextTimerTickMs is, so the two agree on every tick's time. */
inline double decidingTimerTickMs (double originMs, double periodMs, double timeMs)
{
    auto k = slotIndex ((timeMs - originMs) / periodMs);

    // The division may round either way; the ticks' own times decide.
    if (originMs + (double) k * periodMs > timeMs)
        --k;
    else if (originMs + (double) (k + 1) * periodMs <= timeMs)
        ++k;

    return originMs + (double) k * periodMs;
}
} // namespace TempoGrid
