#pragma once

#include "sync/ClockSource.h"

#include <cstdint>

/** Watches the followed MIDI clock's health: a check every kCheckInterval ticks of a plain 1 ms
    timer, counted only while the clock is followed and the transport plays, the count running on
    across Stop and Start and across leaving the clock and choosing it again. The ticks lie on a
    grid from each start (tick 0 at the start itself), so a check has an exact time, met by the
    first run of the timer's work at or after it. The verdicts the engine acts on: the clock is
    lost now (it no longer arrives: fall back to our own, which stops the count, and the next one
    starts from 0 when the clock is followed again), or back now (a tick of it arrived while it
    counted as lost: follow it again).

    Pure: every time is passed in (ms on the engine's clock), and so are the facts judged.
    Threads: a part of SequencerEngine, called with the engine lock held (timer, MIDI input and
    message threads).
*/
class ClockWatch final
{
public:
    /** The plain timer's period, whose ticks are counted. */
    static constexpr double kTickMs = 1.0;
    /** A check every this many counted ticks. */
    static constexpr int kCheckInterval = 100;
    static constexpr double kCheckPeriodMs = kTickMs * kCheckInterval;

    enum class Verdict
    {
        none,
        lostNow, // the followed clock stopped arriving
        backNow // a tick of the followed clock arrived while it counted as lost
    };

    /** The transport started at `now`: tick 0 of the run's grid is now. */
    void restart (double now) noexcept;

    /** The transport stopped at `now`: the ticks up to now were counted. */
    void stopped (double now) noexcept;

    /** `source` was chosen at `now`: ticks count from the next one while it is the MIDI clock. */
    void sourceChosen (ClockSource source, double now) noexcept;

    /** A run of the timer's work at `now` while the clock is followed. When the check's time has
        come, the next one is planned on the grid, and the clock is lost now when it is not
        `receiving` and was not `lost` already. */
    Verdict checkAt (double now, bool receiving, bool lost) noexcept;

    /** The same for a plain 1 ms timer's tick, however little time passed: every kCheckInterval-th
        call is a check. The grid is not moved. */
    Verdict checkAtCountedTick (bool receiving, bool lost) noexcept;

    /** A tick of the followed clock arrived at `now`: back now when the clock was `lost`, the
        count starting again from the next tick. */
    Verdict tickArrived (double now, bool lost) noexcept;

    /** While the clock is followed and the transport plays: the time of the next check. */
    double nextCheckMs() const noexcept { return nextMs; }

private:
    Verdict judge (bool receiving, bool lost) noexcept;
    /** The index of the last tick of the run's grid at or before `now`. */
    std::int64_t lastTickAt (double now) const noexcept;
    bool counting() const noexcept { return running && following; }
    void stopCounting (double now) noexcept;
    void planFromTick (std::int64_t firstCountedTick) noexcept;

    double originMs = 0.0; // the run's tick 0: the last start
    bool running = false;
    bool following = false; // the MIDI clock is the source (not after a loss)
    double nextMs = 0.0; // the next check while counting
    int ticksLeft = kCheckInterval; // while not counting: ticks to count, the check's included
    int countedTicks = 0; // checkAtCountedTick's ticks since its last check
};
