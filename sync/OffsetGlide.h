#pragma once

#include "sync/MidiClock.h"

#include <limits>

/** One clock output's send offset as a function of the time a message belongs to (a pulse's
    grid time, a forwarded message's arrival or fitted time: its "unshifted" time, in ms). A new
    offset is reached over a glide instead of at once: a jump would put two pulses at one instant
    or leave a gap a follower hears as a tempo change. The glide is a straight line over at least
    a beat (kMinGlidePulses) and long enough that the offset changes by at most kMostStretch of a
    pulse interval per interval, so every interval stays within half a nominal one of nominal,
    whatever the tempo does meanwhile.

    Send times therefore grow strictly with unshifted times, which keeps every output's order.

    Threads: a part of ClockOutputs (a lane's), under its lock. Plain value; nothing allocates.
*/
class OffsetGlide final
{
public:
    static constexpr int kMinGlidePulses = MidiClock::kPulsesPerBeat;
    static constexpr double kMostStretch = 0.5;

    /** The offset is `offsetMs` from now on, with no glide (an output that starts giving clock). */
    void set (double offsetMs) noexcept;

    /** Glides to `offsetMs` from unshifted time `startMs` on (where the offset is what it is there),
        over the pulses of a clock whose nominal interval is `pulseMs` (0 or less: none known, the
        glide takes only as long as the stretch requires). */
    void moveTo (double offsetMs, double startMs, double pulseMs) noexcept;

    /** The offset of something belonging to `unshiftedMs`. */
    double offsetAt (double unshiftedMs) const noexcept;

    /** When something belonging to `unshiftedMs` goes. */
    double sendTimeOf (double unshiftedMs) const noexcept { return unshiftedMs + offsetAt (unshiftedMs); }

    /** The unshifted time whose message goes at `sendMs` (sendTimeOf's inverse). */
    double unshiftedAt (double sendMs) const noexcept;

    /** The offset reached at the end of the glide (the setting). */
    double targetMs() const noexcept { return afterMs; }

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    double beforeMs = 0.0, afterMs = 0.0; // the offset before and after the glide
    double glideStartMs = -kNever, glideEndMs = -kNever; // unshifted times it runs between
    double slope = 0.0; // offset change per ms of unshifted time, within +-kMostStretch
};
