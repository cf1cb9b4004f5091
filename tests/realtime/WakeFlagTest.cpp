#include "realtime/WakeFlag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using Steady = WakeFlag::Steady;

double msSince (Steady::time_point from)
{
    return std::chrono::duration<double, std::milli> (Steady::now() - from).count();
}
} // namespace

TEST (WakeFlag, AWaitEndsAtItsDeadlineOrAtOnceWhenRaised)
{
    WakeFlag flag;

    // Not raised: the wait lasts until the deadline, and says it was not raised.
    auto from = Steady::now();
    EXPECT_FALSE (flag.waitUntil (from + std::chrono::milliseconds (20)));
    EXPECT_GE (msSince (from), 20.0);

    // A deadline already past returns at once.
    EXPECT_FALSE (flag.waitUntil (Steady::now() - std::chrono::milliseconds (5)));

    // Raised before the wait: it does not sleep, and stays raised until cleared.
    flag.raise();
    from = Steady::now();
    EXPECT_TRUE (flag.waitUntil (from + std::chrono::seconds (10)));
    flag.wait();
    EXPECT_LT (msSince (from), 1000.0);
    EXPECT_TRUE (flag.isRaised());

    // Cleared, it sleeps to the deadline again.
    flag.clear();
    from = Steady::now();
    EXPECT_FALSE (flag.waitUntil (from + std::chrono::milliseconds (10)));
    EXPECT_GE (msSince (from), 10.0);
}

TEST (WakeFlag, ARaiseFromAnotherThreadEndsAWaitInProgress)
{
    // Each wait would last 10 s; the raise comes 20 ms in, while the waiter is asleep.
    for (const bool withDeadline : { true, false })
    {
        WakeFlag flag;
        const auto from = Steady::now();
        std::thread raiser ([&flag] {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            flag.raise();
        });

        bool raised = true;
        if (withDeadline)
            raised = flag.waitUntil (from + std::chrono::seconds (10));
        else
            flag.wait();
        const double waitedMs = msSince (from);
        raiser.join();

        EXPECT_TRUE (raised) << (withDeadline ? "waitUntil" : "wait");
        EXPECT_GE (waitedMs, 19.0) << (withDeadline ? "waitUntil" : "wait") << ": ended before the raise";
        EXPECT_LT (waitedMs, 5000.0) << (withDeadline ? "waitUntil" : "wait") << ": the raise did not end it";
    }
}
