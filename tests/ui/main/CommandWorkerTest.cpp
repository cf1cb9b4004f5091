// The screen commands' worker: no thread until there is work, the jobs in order on a thread of
// its own, and an end that waits for the job under way.
#include "ui/main/CommandWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (CommandWorker, StartsWithTheFirstJobAndRunsTheJobsInOrderOnItsOwnThread)
{
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    juce::WaitableEvent lastDone;
    {
        CommandWorker worker;
        EXPECT_FALSE (worker.hasStarted()) << "an idle screen has no worker thread to wake";

        for (int i = 0; i < 5; ++i)
            worker.addJob (
                [&, i]
                {
                    order.push_back (i);
                    threads.push_back (std::this_thread::get_id());
                    if (i == 4)
                        lastDone.signal();
                });

        EXPECT_TRUE (worker.hasStarted());
        ASSERT_TRUE (lastDone.wait (10000));
    }

    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (const auto& id : threads)
    {
        EXPECT_EQ (id, threads.front());
        EXPECT_NE (id, std::this_thread::get_id());
    }
}

TEST (CommandWorker, ItsEndWaitsForTheJobUnderWay)
{
    juce::WaitableEvent begun, release;
    std::atomic<bool> finished { false };
    std::thread releaser;
    {
        CommandWorker worker;
        worker.addJob (
            [&]
            {
                begun.signal();
                release.wait (10000);
                finished = true;
            });
        ASSERT_TRUE (begun.wait (10000));

        // Let the job go a little after the end has begun (should the end come later, it finds
        // the job finished, and the test passes without proving anything, never falsely failing).
        releaser = std::thread (
            [&]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                release.signal();
            });
    }

    EXPECT_TRUE (finished) << "the end came before the job under way had finished";
    releaser.join();
}
