#pragma once

#include "realtime/WakeLead.h"

#include <limits>
#include <optional>

/** When the engine's timer thread wakes next, and how exactly it must meet that time, from the
    times of the engine's next work.

    The steps are decided on a 1 ms grid counted from the last start (a run at a tick queues every
    voice's slot that falls before the next tick, each with its own time, and leaves at that
    time), but the thread wakes only at the ticks that have work: the one that decides the
    earliest voice's next slot (humanized), the exact send time of the earliest waiting note or
    clock message and, while following a MIDI clock, the next clock-health check. So everything
    is decided and sent at the time and in the order a run at every tick would, without the runs
    in between.

    A run does the work of a tick when one has come since the last it served, as a run at every
    tick would; the plan wakes the thread only at the ticks that have work (a tick without any
    only sends what is due, which the wake-up for that does), so skipping them changes nothing
    that is decided or sent.

    Pure functions of their input: any thread.
*/
struct WakePlan final
{
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    /** What a run of the timer's work leaves to do (times in ms on the engine's clock; kNever for
        none). */
    struct NextWork
    {
        bool running = true; // false: the transport is stopped, and only clock output has times
        double nextTickMs = kNever; // the timer grid's next tick to serve
        double timerOriginMs = 0.0; // the timer grid's tick 0 (the last start)
        double timerPeriodMs = 1.0;
        bool onMidiClock = false; // the steps come with the followed clock's ticks, not on the grids
        double nextClockCheckMs = kNever; // on MIDI clock: the next clock-health check, when one is made
        // StepScheduler::nextInternalSlotMs: the earliest voice's next slot; -kNever for a grid
        // to rebuild, kNever for none. `slotShared`: another voice's slot falls with it.
        double internalSlotMs = kNever;
        bool slotShared = false;
        double nextNoteMs = kNever; // the earliest waiting note's send time
        double nextClockOutputMs = kNever; // the earliest waiting clock message's
    };

    double wakeMs = kNever;
    WakePrecision precision = WakePrecision::any;

    /** The next wake-up: the earliest of the tick that the next work needs a run at
        (workTickMs), the next note and the next clock message; exact when a clock message is due
        within WakeLead's longest lead after it (a plain sleep for a note just before a pulse would
        wake late and carry the pulse's time along), within the spin budget when it sends a note
        (a run for a step is a note's wake-up: a step due at once goes from the run that decides
        it), else any. Stopped: the next clock message, exactly. */
    static WakePlan plan (const NextWork& work);

    /** What the run at `now` does: when a tick of the grid has come since the last served
        (`nextTickMs`), that tick's work, looking ahead to the tick after now; when woken within a
        period for a note due now, or for a step due now of a voice that stepped once already in
        this period's run, the work of the tick that ends the period, looking ahead to the tick
        after that (it sends what is due, so the thread need not wake again for it; its steps
        still go into the queue with their own times, only the moment of looking moves). Returns
        that work's horizon, which is the next tick to serve, or nothing: the run only sends what
        is due. */
    static std::optional<double> tickWorkHorizonMs (double now, const NextWork& work);

    /** The tick the next work needs a run at, at the earliest the next tick: on MIDI clock the
        next clock-health check; a grid to rebuild, the next tick (which rebuilds it); voices that
        step together, the tick that decides their slot; a lone slot, the slot itself (a run there
        still lies in the period of the tick whose look-ahead reaches it, does that tick's work and
        sends the step at once); kNever with nothing to do. */
    static double workTickMs (const NextWork& work);
};
