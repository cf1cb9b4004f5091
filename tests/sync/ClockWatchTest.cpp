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
        choose, // a clock source is chosen
        run, // a run of the timer's work while the clock is followed
        countedTick, // a plain 1 ms timer's tick
        clockTick // a tick of the followed clock arrives
    };

    Kind kind;
    double now = 0.0;
    ClockSource source = ClockSource::MidiClock; // choose
    bool receiving = true; // run, countedTick
    bool lost = false; // run, countedTick, clockTick
    Verdict verdict = Verdict::none;
    double nextCheckMs = std::nan (""); // afterwards; NaN: not looked at
};

Event restart (double now, double next) { return { Event::Kind::restart, now, {}, true, false, Verdict::none, next }; }
Event choose (double now, ClockSource source, double next = std::nan (""))
{
    return { Event::Kind::choose, now, source, true, false, Verdict::none, next };
}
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
    return "?";
}

Verdict apply (ClockWatch& watch, const Event& e)
{
    switch (e.kind)
    {
        case Event::Kind::restart:
            watch.restart (e.now);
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

TEST (ClockWatch, ChecksEveryPeriodFromTheStartTheChoiceOrTheReturnAndJudges)
{
    struct Case
    {
        const char* what;
        std::vector<Event> events;
    };
    const Case cases[] = {
        { "the first check a period after the start; the clock not arriving is lost now",
          { restart (1000.0, 1100.0), run (1099.9, false, false, Verdict::none, 1100.0),
            run (1100.0, false, false, Verdict::lostNow, 1200.0) } },
        { "a clock that arrives passes, and a late run keeps the grid",
          { restart (1000.0, 1100.0), run (1100.0, true, false, Verdict::none, 1200.0),
            run (1350.5, true, false, Verdict::none, 1400.0), run (1399.0, false, false, Verdict::none) } },
        { "a clock already lost is not lost again",
          { restart (1000.0, 1100.0), run (1100.0, false, true, Verdict::none) } },
        { "leaving the clock keeps what was left of the period; choosing it again gives that much",
          { restart (1000.0, 1100.0), choose (1030.0, ClockSource::Internal),
            choose (1500.0, ClockSource::MidiClock, 1570.0), run (1570.0, false, false, Verdict::lostNow, 1670.0) } },
        { "leaving it for Link keeps the rest too",
          { restart (1000.0, 1100.0), choose (1075.0, ClockSource::Link),
            choose (2000.0, ClockSource::MidiClock, 2025.0) } },
        { "left after its check was due: nothing left, checked at once when chosen again",
          { restart (1000.0, 1100.0), choose (1150.0, ClockSource::Internal),
            choose (1500.0, ClockSource::MidiClock, 1500.0), run (1500.0, false, false, Verdict::lostNow, 1600.0) } },
        { "chosen before any start: a whole period", { choose (1000.0, ClockSource::MidiClock, 1100.0) } },
        { "a tick of a clock that is not lost changes nothing",
          { restart (1000.0, 1100.0), clockTick (1040.0, false, Verdict::none, 1100.0) } },
        { "a tick while lost: back now, and a whole period before the next check",
          { restart (1000.0, 1100.0), run (1100.0, false, false, Verdict::lostNow),
            clockTick (1333.0, true, Verdict::backNow, 1433.0), run (1432.0, false, false, Verdict::none),
            run (1433.0, false, false, Verdict::lostNow, 1533.0) } },
    };

    for (const auto& c : cases)
    {
        ClockWatch watch;
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            const auto& e = c.events[i];
            const std::string where = std::string (c.what) + ", event " + std::to_string (i);
            EXPECT_STREQ (nameOf (apply (watch, e)), nameOf (e.verdict)) << where;
            if (! std::isnan (e.nextCheckMs))
            {
                EXPECT_EQ (watch.nextCheckMs(), e.nextCheckMs) << where;
            }
        }
    }
}

TEST (ClockWatch, APlainTimerChecksEveryHundredthTickHoweverLittleTimePassed)
{
    ClockWatch watch;
    watch.restart (1000.0);

    for (int round = 0; round < 2; ++round)
    {
        for (int i = 1; i < ClockWatch::kCheckInterval; ++i)
            ASSERT_EQ (watch.checkAtCountedTick (false, false), Verdict::none) << "round " << round << ", tick " << i;
        EXPECT_EQ (watch.checkAtCountedTick (false, false), Verdict::lostNow) << "round " << round;
    }

    // Judged as the runs are: a clock that arrives, or one already lost, gives no verdict.
    for (int i = 1; i < ClockWatch::kCheckInterval; ++i)
        watch.checkAtCountedTick (true, false);
    EXPECT_EQ (watch.checkAtCountedTick (true, false), Verdict::none);
    for (int i = 1; i < ClockWatch::kCheckInterval; ++i)
        watch.checkAtCountedTick (false, true);
    EXPECT_EQ (watch.checkAtCountedTick (false, true), Verdict::none);

    EXPECT_EQ (watch.nextCheckMs(), 1100.0) << "the counted checks leave the grid alone";
}
