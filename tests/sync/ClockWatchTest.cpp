/*
 * Drives a ClockWatch through scripted transport starts and stops, source choices, timer runs and
 * clock ticks, and checks when it reports a followed clock as lost or back. In the table test each
 * step is an Event that apply() turns into one call on the watch; the verdict and, where given,
 * the next check time are compared straight after it. Times are passed in as plain milliseconds,
 * so nothing waits on a real clock. The steps of a case share one watch, so their order matters.
 * The second test drives the path that counts calls instead of reading times.
 */
#include "sync/ClockWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Verdict = ClockWatch::Verdict;

/** One thing that happens to the watch, and what it must answer. */
struct Event
{
    enum class Kind
    {
        restart, // the transport starts
        stop, // the transport stops
        choose, // a clock source is chosen
        run, // a run of the timer's work while the clock is followed
        countedTick, // a plain 1 ms timer's tick
        clockTick // a tick of the followed clock arrives
    };

    Kind kind;
    double now = 0.0;
    ClockSource source = ClockSource::MidiClock; // choose
    bool receiving = true; // run, countedTick
    // The caller's own state, handed in on each call. The watch answers only a change: with no
    // clock arriving, false gives lostNow and true gives none; for a clock tick, true gives
    // backNow.
    bool lost = false; // run, countedTick, clockTick
    Verdict verdict = Verdict::none;
    double nextCheckMs = std::nan (""); // afterwards; NaN: not looked at
};

Event restart (double now, double next = std::nan (""))
{
    // The values are positional and must follow the field order of Event. Swapping the two
    // neighbouring bools would still compile and quietly change the case.
    return { Event::Kind::restart, now, {}, true, false, Verdict::none, next };
}
Event stop (double now) { return { Event::Kind::stop, now, {}, true, false, Verdict::none }; }
Event choose (double now, ClockSource source, double next = std::nan (""))
{
    return { Event::Kind::choose, now, source, true, false, Verdict::none, next };
}
// A run before the due time must give none and leave the check where it is. A late one moves it on
// along the same grid: a run at 1350.5 is past 1199 and 1299, so the next check is 1399, not
// 1450.5.
Event run (double now, bool receiving, bool lost, Verdict verdict, double next = std::nan (""))
{
    return { Event::Kind::run, now, {}, receiving, lost, verdict, next };
}
Event clockTick (double now, bool lost, Verdict verdict, double next = std::nan (""))
{
    return { Event::Kind::clockTick, now, {}, true, lost, verdict, next };
}

const char* nameOf (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::none:
            return "none";
        case Verdict::lostNow:
            return "lost now";
        case Verdict::backNow:
            return "back now";
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // warn when a new verdict has no name here.
    return "?";
}

// Calls whose result is not a verdict answer none, which is also what their builders expect, so
// the table loop can compare every event the same way.
Verdict apply (ClockWatch& watch, const Event& e)
{
    switch (e.kind)
    {
        case Event::Kind::restart:
            watch.restart (e.now);
            return Verdict::none;
        case Event::Kind::stop:
            watch.stopped (e.now);
            return Verdict::none;
        case Event::Kind::choose:
            watch.sourceChosen (e.source, e.now);
            return Verdict::none;
        case Event::Kind::run:
            return watch.checkAt (e.now, e.receiving, e.lost);
        case Event::Kind::countedTick:
            return watch.checkAtCountedTick (e.receiving, e.lost);
        case Event::Kind::clockTick:
            return watch.tickArrived (e.now, e.lost);
    }
    return Verdict::none;
}
} // namespace

TEST (ClockWatch, ChecksOnTheCountedTicksOfA1msTimerAndJudges)
{
    // The ticks of a run lie at its start + k ms, tick 0 at the start itself; every 100th tick
    // counted while the clock is followed is a check, the count running on across Stop and Start
    // and across leaving the clock.
    struct Case
    {
        const char* what;
        std::vector<Event> events;
    };
    // The expected times follow from the ticks already counted. A stop at 1129.5 has counted 1000
    // to 1129, 130 ticks, 30 of them since the check at 1099; 70 remain, so a run from 6000 checks
    // at 6000 + 69 = 6069. A stop at 1040.0 has counted 41, leaving 59: 2000 + 58 = 2058. Leaving
    // the clock at 1030.0 keeps 31; chosen again at 1500.2, counting resumes at 1501 and the other
    // 69 end at 1501 + 68 = 1569.
    const Case cases[] = {
        { "a fresh run: the 100th tick is a check; the clock not arriving is lost now",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
            run (1098.9, false, false, Verdict::none, 1099.0), run (1099.0, false, false, Verdict::lostNow, 1199.0) } },
        { "a clock that arrives passes, and a late run keeps the grid",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
            run (1099.0, true, false, Verdict::none, 1199.0), run (1350.5, true, false, Verdict::none, 1399.0),
            run (1398.0, false, false, Verdict::none) } },
        { "a clock already lost is not lost again",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
            run (1099.0, false, true, Verdict::none) } },
        { "130 ticks counted before a stop: the next run checks at its 70th",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
            run (1099.0, true, false, Verdict::none, 1199.0), stop (1129.5), restart (6000.0, 6069.0),
            run (6069.0, false, false, Verdict::lostNow, 6169.0) } },
        { "a stop on a tick counts that tick", { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
                                                 stop (1040.0), restart (2000.0, 2058.0) } },
        { "a check whose run had not come before the stop was made all the same",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0), stop (1104.2),
            restart (2000.0, 2094.0) } },
        { "not counted while the internal clock plays",
          { restart (1000.0), choose (1050.5, ClockSource::MidiClock, 1150.0),
            run (1150.0, false, false, Verdict::lostNow, 1250.0) } },
        { "leaving the clock keeps the count; choosing it again counts on from the next tick",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0), choose (1030.0, ClockSource::Internal),
            choose (1500.2, ClockSource::MidiClock, 1569.0), run (1569.0, false, false, Verdict::lostNow, 1669.0) } },
        { "leaving it for Link keeps the count too, across a stop",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0), choose (1075.0, ClockSource::Link),
            stop (1200.0), choose (1300.0, ClockSource::MidiClock), restart (2000.0, 2023.0) } },
        { "chosen while stopped, before any start: a whole count from the start",
          { choose (1000.0, ClockSource::MidiClock), restart (1500.0, 1599.0) } },
        { "a tick of a clock that is not lost changes nothing",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
            clockTick (1040.0, false, Verdict::none, 1099.0) } },
        { "a tick while lost: back now, and a whole count from the next timer tick",
          { choose (900.0, ClockSource::MidiClock), restart (1000.0, 1099.0),
            run (1099.0, false, false, Verdict::lostNow), clockTick (1333.4, true, Verdict::backNow, 1433.0),
            run (1432.0, false, false, Verdict::none), run (1433.0, false, false, Verdict::lostNow, 1533.0) } },
    };

    for (const auto& c : cases)
    {
        // A new watch for each case, because its count survives stops and source changes and would
        // shift the next case's checks.
        ClockWatch watch;
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            const auto& e = c.events[i];
            const std::string where = std::string (c.what) + ", event " + std::to_string (i);
            EXPECT_STREQ (nameOf (apply (watch, e)), nameOf (e.verdict)) << where;
            // NaN never equals anything, itself included, so the marker has to be tested with
            // isnan.
            if (! std::isnan (e.nextCheckMs))
            {
                // Exact equality works because a check falls on a whole tick of the run's grid,
                // even after an event between ticks: back at 1333.4, the count starts at 1334 and
                // its 100th tick is 1433.
                EXPECT_EQ (watch.nextCheckMs(), e.nextCheckMs) << where;
            }
        }
    }
}

TEST (ClockWatch, APlainTimerChecksEveryHundredthTickHoweverLittleTimePassed)
{
    ClockWatch watch;
    watch.sourceChosen (ClockSource::MidiClock, 900.0);
    watch.restart (1000.0);

    for (int round = 0; round < 2; ++round)
    {
        // Starting at 1 makes one call fewer than the interval, leaving the deciding call to the
        // line after the loop.
        for (int i = 1; i < ClockWatch::kCheckInterval; ++i)
            ASSERT_EQ (watch.checkAtCountedTick (false, false), Verdict::none) << "round " << round << ", tick " << i;
        // The second round reports the loss again because false is still passed for lost; the
        // watch does not hold back a repeat itself.
        EXPECT_EQ (watch.checkAtCountedTick (false, false), Verdict::lostNow) << "round " << round;
    }

    // Judged as the runs are: a clock that arrives, or one already lost, gives no verdict.
    for (int i = 1; i < ClockWatch::kCheckInterval; ++i)
        watch.checkAtCountedTick (true, false);
    EXPECT_EQ (watch.checkAtCountedTick (true, false), Verdict::none);
    for (int i = 1; i < ClockWatch::kCheckInterval; ++i)
        watch.checkAtCountedTick (false, true);
    EXPECT_EQ (watch.checkAtCountedTick (false, true), Verdict::none);

    // Four full counts have gone by, yet this is still the 1000 + 99 set by restart: counted ticks
    // and timed runs keep separate progress.
    EXPECT_EQ (watch.nextCheckMs(), 1099.0) << "the counted checks leave the grid alone";
}
