/*
 * Checks two decisions taken from a description of the coming work: when to wake next and how
 * precisely, and whether a run at a given moment does a tick's work or only sends. Every row
 * starts from a fresh idle() and changes just the fields it is about, so rows do not affect each
 * other. All times are milliseconds on one grid with ticks at 1000, 1001 and so on.
 */
#include "engine/WakePlan.h"
#include "realtime/TimerThread.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// As a wake time it means that nothing is planned. Negated in internalSlotMs it marks a grid that
// must be rebuilt, which is not the same as a slot long overdue.
constexpr double kNever = WakePlan::kNever;

/** A run that leaves the timer grid (tick 0 at 1000, 1 ms ticks) with tick 1006 next to serve,
    on the internal clock, nothing waiting and no voice to step. */
WakePlan::NextWork idle()
{
    WakePlan::NextWork work;
    work.nextTickMs = 1006.0;
    work.timerOriginMs = 1000.0;
    work.timerPeriodMs = 1.0;
    return work;
}

// Lets a failed comparison print the precision as a word.
const char* nameOf (WakePrecision precision)
{
    switch (precision)
    {
        case WakePrecision::any:
            return "any";
        case WakePrecision::budgeted:
            return "budgeted";
        case WakePrecision::exact:
            return "exact";
    }
    // Reached only by a value that is none of the enumerators. Without a default label, a compiler
    // can warn when a new enumerator has no case.
    return "?";
}
} // namespace

TEST (WakePlan, WakesForTheEarliestWorkAsExactlyAsItNeeds)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*shape) (WakePlan::NextWork&);
        double wakeMs;
        std::optional<WakePrecision> precision; // none: the thread sleeps until woken, so none matters
    };
    const Case cases[] = {
        { "nothing planned: sleeps until woken", [] (WakePlan::NextWork&) {}, kNever, std::nullopt },
        { "stopped: only clock output, met exactly",
          [] (WakePlan::NextWork& w)
          {
              w.running = false;
              w.internalSlotMs = 1002.0; // the grids do not count while stopped
              w.nextClockOutputMs = 1020.0;
          },
          1020.0, WakePrecision::exact },
        { "stopped without clock output", [] (WakePlan::NextWork& w) { w.running = false; }, kNever, std::nullopt },

        // Following a MIDI clock the steps come with its ticks: only the health check is planned.
        { "following: the health check",
          [] (WakePlan::NextWork& w)
          {
              w.onMidiClock = true;
              w.nextClockCheckMs = 1100.0;
          },
          1100.0, WakePrecision::any },
        { "following: a check already due waits for the next tick",
          [] (WakePlan::NextWork& w)
          {
              w.onMidiClock = true;
              // The check at 1003 comes before the next tick at 1006, and the later of the two is
              // the wake-up; in the row above that is the check itself, at 1100.
              w.nextClockCheckMs = 1003.0;
          },
          1006.0, WakePrecision::any },
        { "following without a follower: no check",
          [] (WakePlan::NextWork& w)
          {
              w.onMidiClock = true;
              w.internalSlotMs = 1050.0; // the internal grids wait while a clock is followed
          },
          kNever, std::nullopt },
        { "following: a note",
          [] (WakePlan::NextWork& w)
          {
              w.onMidiClock = true;
              w.nextClockCheckMs = 1100.0;
              // The note at 1040 comes before the check at 1100 and brings its own, stricter
              // precision with it.
              w.nextNoteMs = 1040.0;
          },
          1040.0, WakePrecision::budgeted },

        // The internal clock: the earliest voice's next slot.
        { "a grid to rebuild: the next tick, which rebuilds it and may step at once",
          [] (WakePlan::NextWork& w) { w.internalSlotMs = -kNever; }, 1006.0, WakePrecision::budgeted },
        { "a lone slot: the slot itself, a note's wake-up", [] (WakePlan::NextWork& w) { w.internalSlotMs = 1010.4; },
          1010.4, WakePrecision::budgeted },
        { "a shared slot: the tick that decides it, which only looks",
          [] (WakePlan::NextWork& w)
          {
              // A shared slot is decided by the last tick at or before it: 1010.7 belongs to tick
              // 1010. The slot is too far behind that tick to be sent by the same run, so being
              // late costs nothing and any precision will do.
              w.internalSlotMs = 1010.7;
              w.slotShared = true;
          },
          1010.0, WakePrecision::any },
        { "a shared slot within the lead of its deciding tick: that run sends it",
          [] (WakePlan::NextWork& w)
          {
              // Only 0.3 ms after tick 1010, so the run that decides the slot also sends it, and
              // the wake-up needs a note's precision.
              w.internalSlotMs = 1010.3;
              w.slotShared = true;
          },
          1010.0, WakePrecision::budgeted },
        { "a shared slot decided by a tick already served: the next tick, which sends it",
          [] (WakePlan::NextWork& w)
          {
              // The deciding tick would be 1005, but 1006 is the next to serve, so the plan moves
              // on to 1006 instead of naming a tick already done.
              w.internalSlotMs = 1005.5;
              w.slotShared = true;
          },
          1006.0, WakePrecision::budgeted },

        // Waiting notes and clock messages.
        { "a note before the slot: budgeted",
          [] (WakePlan::NextWork& w)
          {
              w.internalSlotMs = 1030.0;
              w.nextNoteMs = 1012.25;
          },
          1012.25, WakePrecision::budgeted },
        { "a pulse within the longest lead after a note: exact",
          [] (WakePlan::NextWork& w)
          {
              w.nextNoteMs = 1012.0;
              // Exactly at the limit, which still counts: the run woken for the note will also
              // meet the pulse, so the stricter precision wins although the note comes first.
              w.nextClockOutputMs = 1012.0 + WakeLead::kMaxLeadMs;
          },
          1012.0, WakePrecision::exact },
        { "a pulse beyond the longest lead: the note's own precision",
          [] (WakePlan::NextWork& w)
          {
              w.nextNoteMs = 1012.0;
              w.nextClockOutputMs = 1012.5;
          },
          1012.0, WakePrecision::budgeted },
        { "a pulse first: exact",
          [] (WakePlan::NextWork& w)
          {
              w.internalSlotMs = 1030.0;
              w.nextClockOutputMs = 1020.0;
          },
          1020.0, WakePrecision::exact },
    };

    for (const auto& c : cases)
    {
        auto work = idle();
        c.shape (work);
        const auto plan = WakePlan::plan (work);
        EXPECT_EQ (plan.wakeMs, c.wakeMs) << c.what;
        // Rows that sleep until woken leave the precision open, so it is not compared.
        if (c.precision.has_value())
        {
            EXPECT_STREQ (nameOf (plan.precision), nameOf (*c.precision)) << c.what;
        }
    }
}

TEST (WakePlan, ARunDoesTheWorkOfTheTickWhosePeriodItFallsIn)
{
    // Half the span, so that a time this far ahead counts as due without the rows resting on the
    // exact boundary.
    constexpr double kWithin = TimerThread::kImmediateSendMs / 2.0;

    struct Case
    {
        const char* what;
        double now;
        void (*shape) (WakePlan::NextWork&);
        std::optional<double> horizonMs; // the tick after the work's tick; nothing: only sends
    };
    // The horizon is one period after the tick whose work is done. At 1008.5 the run is in the
    // period of tick 1008, so it is 1009. At 1005.5 tick 1006 is still ahead: its work is done
    // early, up to 1007, only if a note or step is due now.
    const Case cases[] = {
        { "at the tick: its work, up to the next", 1006.0, [] (WakePlan::NextWork&) {}, 1007.0 },
        { "late by two and a half ticks: the tick it is in", 1008.5, [] (WakePlan::NextWork&) {}, 1009.0 },
        { "early, nothing due: only sends", 1005.5, [] (WakePlan::NextWork&) {}, std::nullopt },
        { "early for a note due now: the coming tick's work", 1005.5,
          [] (WakePlan::NextWork& w) { w.nextNoteMs = 1005.5 + kWithin; }, 1007.0 },
        { "early for a note not due yet: only sends", 1005.5, [] (WakePlan::NextWork& w) { w.nextNoteMs = 1005.7; },
          std::nullopt },
        { "a further note in the period whose tick's work is done: only sends (no creeping ahead)", 1005.7,
          [] (WakePlan::NextWork& w)
          {
              // Tick 1006 has been served early, so 1007 is next. Although the note is due at
              // 1005.7, taking on 1007's work here would let each further note pull the grid
              // another tick ahead.
              w.nextTickMs = 1007.0;
              w.nextNoteMs = 1005.7;
          },
          std::nullopt },
        { "early for a step due now: the coming tick's work", 1005.5,
          [] (WakePlan::NextWork& w) { w.internalSlotMs = 1005.5 + kWithin; }, 1007.0 },
        { "a step on the internal grid does not count while following a clock", 1005.5,
          [] (WakePlan::NextWork& w)
          {
              // The slot is due at this very moment, so only the followed clock keeps it from
              // counting.
              w.onMidiClock = true;
              w.internalSlotMs = 1005.5;
          },
          std::nullopt },
        { "a grid to rebuild is not a step due now", 1005.5, [] (WakePlan::NextWork& w) { w.internalSlotMs = -kNever; },
          std::nullopt },
    };

    for (const auto& c : cases)
    {
        auto work = idle();
        c.shape (work);
        // Compares the optionals whole, so a horizon where none is expected fails as well.
        EXPECT_EQ (WakePlan::tickWorkHorizonMs (c.now, work), c.horizonMs) << c.what;
    }
}
