#include "realtime/WakeLead.h"
#include "base/Clock.h"
#include "realtime/TimerThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Feeds `count` wake-ups, cycling through `latenessMs`, one every `everyMs` from `fromMs`; returns
// the time after the last.
double feed (WakeLead& lead, const std::vector<double>& latenessMs, int count, double fromMs = 0.0,
             double everyMs = 10.0)
{
    double at = fromMs;
    for (int i = 0; i < count; ++i, at += everyMs)
    {
        lead.leadMs (WakePrecision::exact, at);
        lead.noteLateness (latenessMs[(size_t) i % latenessMs.size()]);
    }
    return at;
}
} // namespace

TEST (WakeLead, LearnsTheLatenessThatNinetyAndNinetyNinePercentOfWakeUpsKeptWithin)
{
    // Cycles of 200 wake-ups, `late` of them at `lateMs` and the rest at `usualMs` (each in the
    // middle of its 5 us bin). A lead is the upper edge of its quantile's bin plus 10 us.
    struct Case
    {
        const char* what;
        double usualMs, lateMs;
        int late;
        double exactMs, ordinaryMs;
    };
    const std::vector<Case> cases {
        { "one in two hundred far out: no lead waits for it", 0.042, 0.302, 1, 0.055, 0.055 },
        { "5 % late: exact times wait for them, others not", 0.022, 0.202, 10, 0.215, 0.035 },
        { "30 % late: both wait for them", 0.022, 0.202, 60, 0.215, 0.215 },
        { "all alike", 0.062, 0.062, 0, 0.075, 0.075 },
        { "a machine slower than the cap", 2.0, 2.0, 0, WakeLead::kMaxLeadMs, WakeLead::kMaxLeadMs },
        { "early, or not a number, counts as on time", -1.0, std::nan (""), 100, 0.015, 0.015 },
    };

    for (const auto& c : cases)
    {
        std::vector<double> cycle (200, c.usualMs);
        for (int i = 0; i < c.late; ++i)
            cycle[(size_t) (i * 200 / std::max (1, c.late))] = c.lateMs;

        WakeLead lead;
        const double at = feed (lead, cycle, 2000);
        EXPECT_NEAR (lead.leadMs (WakePrecision::exact, at), c.exactMs, 1e-9) << c.what;
        EXPECT_NEAR (lead.leadMs (WakePrecision::budgeted, at), c.ordinaryMs, 1e-9) << c.what;
    }
}

TEST (WakeLead, ForgetsOldWakeUpsAndStartsFromTheLongestExactLead)
{
    // Knowing nothing yet, exact times wait the longest lead and notes about the usual lateness.
    WakeLead lead;
    EXPECT_DOUBLE_EQ (lead.leadMs (WakePrecision::exact, 0.0), WakeLead::kMaxLeadMs);
    EXPECT_DOUBLE_EQ (lead.leadMs (WakePrecision::budgeted, 0.0), WakeLead::kFirstLeadMs);
    feed (lead, { 0.032 }, 16);
    EXPECT_DOUBLE_EQ (lead.leadMs (WakePrecision::exact, 160.0), WakeLead::kMaxLeadMs) << "learnt from too few";

    double at = feed (lead, { 0.302 }, 1000);
    EXPECT_NEAR (lead.leadMs (WakePrecision::exact, at), 0.315, 1e-9);

    // A quieter machine: once the slow wake-ups have left the window, the lead follows.
    at = feed (lead, { 0.032 }, 1000, at);
    EXPECT_NEAR (lead.leadMs (WakePrecision::exact, at), 0.045, 1e-9);
}

TEST (WakeLead, BudgetedTimesSpinOnlyWithinTheirShareOfACore)
{
    WakeLead lead;
    double at = feed (lead, { 0.052 }, 100);
    const double ordinary = lead.leadMs (WakePrecision::budgeted, at);
    ASSERT_GT (ordinary, 0.0);

    // Spinning far more than the share allows uses the saved allowance up: plain sleeps follow,
    // while exact times still get their lead.
    double spun = 0.0;
    while (lead.leadMs (WakePrecision::budgeted, at) > 0.0 && spun < 1000.0)
    {
        lead.noteSpin (3.0);
        spun += 3.0;
        at += 100.0;
    }
    EXPECT_LT (spun, 1000.0) << "budgeted spins were never limited";
    EXPECT_EQ (lead.leadMs (WakePrecision::budgeted, at), 0.0);
    EXPECT_GT (lead.leadMs (WakePrecision::exact, at), 0.0);
    EXPECT_EQ (lead.leadMs (WakePrecision::any, at), 0.0) << "a wake-up that only looks never spins";

    // Time gives the allowance back at the share's rate: 1 ms of spin every 1 / share ms.
    at += 2.0 / WakeLead::kBudgetedSpinShare;
    EXPECT_EQ (lead.leadMs (WakePrecision::budgeted, at), ordinary);

    // A budgeted spin shorter than was saved up leaves some.
    lead.noteSpin (0.5);
    EXPECT_EQ (lead.leadMs (WakePrecision::budgeted, at + 100.0), ordinary);
}

TEST (WakeLead, FrequentNotesSpendTheBudgetOnTheSpinTheirLeadsCost)
{
    // Notes every `everyMs` on a machine whose wake-ups come 12 to 92 us late; each spins what its
    // lead has left when it wakes, as the thread does. Seldom notes get the 90 % lead. Frequent
    // ones get the lead whose spin the share affords: far longer than the share of their interval,
    // since most wake-ups come later than it and spin nothing, and it takes its length off the
    // lateness of every note; the spin stays within the share all the same (leads are planned to
    // cost part of it).
    const std::vector<double> latenessMs { 0.012, 0.032, 0.042, 0.052, 0.052, 0.062, 0.072, 0.092 };
    const double ordinary = 0.105; // the upper edge of the 90 % bin (95 us) and the margin
    struct Case
    {
        double everyMs, shortestLeadMs, longestLeadMs;
    };
    const Case cases[] = { { 500.0, ordinary, ordinary },
                           { 125.0, ordinary, ordinary },
                           { 25.0, 0.05, ordinary },
                           { 1.5, 0.02, 0.045 } };

    for (const auto& c : cases)
    {
        WakeLead lead;
        double at = feed (lead, latenessMs, 100);
        double spun = 0.0, given = 0.0;
        const int notes = 8000;
        for (int i = 0; i < notes; ++i, at += c.everyMs)
        {
            given = lead.leadMs (WakePrecision::budgeted, at);
            const double late = latenessMs[(size_t) i % latenessMs.size()];
            lead.noteLateness (late);
            const double spin = std::max (0.0, given - late);
            lead.noteSpin (spin);
            spun += spin;
        }
        EXPECT_GE (given, c.shortestLeadMs) << "every " << c.everyMs << " ms";
        EXPECT_LE (given, c.longestLeadMs + 1e-9) << "every " << c.everyMs << " ms";
        if (c.everyMs * WakeLead::kBudgetedSpinShare < ordinary)
        {
            EXPECT_GT (given, c.everyMs * WakeLead::kBudgetedSpinShare) << "every " << c.everyMs << " ms";
        }
        EXPECT_LE (spun / (notes * c.everyMs), WakeLead::kBudgetedSpinShare * 1.01 + WakeLead::kSavedSpinMs / (notes * c.everyMs))
            << "every " << c.everyMs << " ms";
    }
}

TEST (WakeLead, PulsesThatSpinLeaveNoSpinForNotesUntilTheyEnd)
{
    // A clock output's pulses, spinning 0.2 ms each 20 ms (1 % of a core), always keep their lead;
    // the notes beside them sleep plainly. Once the pulses end, what they used is given back
    // within a bounded time, however long they ran.
    WakeLead lead;
    double at = feed (lead, { 0.052 }, 100);
    const double ordinary = lead.leadMs (WakePrecision::budgeted, at);

    int notesThatSpun = 0;
    for (int pulse = 0; pulse < 30000; ++pulse) // ten minutes
    {
        at += 20.0;
        ASSERT_GT (lead.leadMs (WakePrecision::exact, at), 0.0) << "pulse " << pulse;
        lead.noteSpin (0.2);
        if (pulse > 500 && lead.leadMs (WakePrecision::budgeted, at + 10.0) > 0.0)
            ++notesThatSpun;
    }
    EXPECT_EQ (notesThatSpun, 0);

    at += 2.0 * WakeLead::kSavedSpinMs / WakeLead::kBudgetedSpinShare + 1.0;
    EXPECT_EQ (lead.leadMs (WakePrecision::budgeted, at), ordinary) << "notes never spun again";
}

namespace
{
// Asks for times a few milliseconds apart and notes when it ran, for a real TimerThread.
class TimedWork final : public TimerThread::Work
{
public:
    TimedWork (WakePrecision p, double ahead) : precision (p), aheadMs (ahead) {}

    double runDueWork() override
    {
        const double now = SystemClock::get().nowMs();
        if (asked > 0.0 && runs < (int) ranEarlyByMs.size())
            ranEarlyByMs[(size_t) runs++] = asked - now;
        asked = now + aheadMs;
        return runs < (int) ranEarlyByMs.size() ? asked : std::numeric_limits<double>::infinity();
    }

    WakePrecision nextRunPrecision() const noexcept override { return precision; }

    const WakePrecision precision;
    const double aheadMs;
    double asked = -1.0;
    std::atomic<int> runs { 0 };
    std::vector<double> ranEarlyByMs = std::vector<double> (100, 0.0);
};
} // namespace

TEST (TimerThreadOnTheDot, TheWorkNeverRunsBeforeItsTime)
{
    // Spinning out a lead must end at the time, not before it: for exact times and budgeted ones,
    // and for a time nearer than any lead (no sleep at all, only the spin).
    struct Case
    {
        WakePrecision precision;
        double aheadMs;
    };
    for (const auto& c : { Case { WakePrecision::exact, 2.0 }, Case { WakePrecision::budgeted, 2.0 },
                           Case { WakePrecision::exact, 0.05 } })
    {
        TimedWork work (c.precision, c.aheadMs);
        {
            TimerThread thread (SystemClock::get(), work, TimerThread::Waking::onTheDot);
            thread.start();
            for (int waited = 0; waited < 5000 && work.runs < (int) work.ranEarlyByMs.size(); ++waited)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_EQ (work.runs, (int) work.ranEarlyByMs.size()) << c.aheadMs;
        for (const double early : work.ranEarlyByMs)
            EXPECT_LE (early, 1e-3) << c.aheadMs; // the clocks' rounding, a microsecond
    }
}

TEST (TimerThreadOnTheDot, StartReturnsOnceTheThreadHasItsScheduling)
{
    // A new thread runs at normal priority until its first turn, which a busy machine may delay by
    // milliseconds; the owner's first wake (a Play, and its first pulse 1 ms later) must find the
    // thread already at the priority it will keep.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        TimedWork work (WakePrecision::budgeted, 2.0);
        TimerThread thread (SystemClock::get(), work, TimerThread::Waking::onTheDot);
        thread.start();
        ASSERT_NE (thread.getScheduling(), TimerThread::Scheduling::notStarted) << attempt;
    }
}
