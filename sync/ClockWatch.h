#pragma once

#include "sync/ClockSource.h"

/** Watches the followed MIDI clock's health: a check every kCheckPeriodMs on a grid counted from
    the last start, the choice of the clock or its return (met by the first run of the timer's
    work at or after its time), and the verdicts the engine acts on: the clock is lost now (it no
    longer arrives: fall back to our own), or back now (a tick of it arrived while it counted as
    lost: follow it again). The period runs only while the clock is followed: leaving it keeps
    what was left of the period, and choosing it again gives that much before the next check.

    Pure: every time is passed in (ms on the engine's clock), and so are the facts judged.
    Threads: a part of SequencerEngine, called with the engine lock held (timer, MIDI input and
    message threads).
*/
class ClockWatch final
{
public:
    static constexpr double kCheckPeriodMs = 100.0;
    /** For a plain 1 ms timer that counts its ticks instead: a check every this many of them. */
    static constexpr int kCheckInterval = 100;

    enum class Verdict
    {
        none,
        lostNow, // the followed clock stopped arriving
        backNow // a tick of the followed clock arrived while it counted as lost
    };

    /** The transport started at `now`: a whole period before the next check. */
    void restart (double now) noexcept;

    /** `source` was chosen at `now`: the MIDI clock gets what was left of the period when it was
        left before its next check; any other source keeps what is left of it now. */
    void sourceChosen (ClockSource source, double now) noexcept;

    /** A run of the timer's work at `now` while the clock is followed. When the check's time has
        come, the next one is planned on the grid, and the clock is lost now when it is not
        `receiving` and was not `lost` already. */
    Verdict checkAt (double now, bool receiving, bool lost) noexcept;

    /** The same for a plain 1 ms timer's tick, however little time passed: every kCheckInterval-th
        call is a check. The grid is not moved. */
    Verdict checkAtCountedTick (bool receiving, bool lost) noexcept;

    /** A tick of the followed clock arrived at `now`: back now when the clock was `lost`, with a
        whole period before the next check, as after choosing it. */
    Verdict tickArrived (double now, bool lost) noexcept;

    /** While the clock is followed: the time of the next check. */
    double nextCheckMs() const noexcept { return nextMs; }

private:
    static Verdict judge (bool receiving, bool lost) noexcept;

    double originMs = 0.0; // the grid's origin: the last start, choice of the clock or its return
    double nextMs = 0.0; // the next check while following
    double leftMs = kCheckPeriodMs; // what was left of the period when the clock was left
    int countedTicks = 0; // checkAtCountedTick's ticks since its last check
};
