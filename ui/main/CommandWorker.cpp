/*
 * Runs queued jobs one after another on its own thread: addJob() queues and wakes, run() takes
 * from the front or sleeps.
 */
#include "ui/main/CommandWorker.h"

#include <utility>

CommandWorker::CommandWorker() : juce::Thread ("Commands") {}

CommandWorker::~CommandWorker()
{
    {
        const std::scoped_lock guard (lock);
        jobs.clear();
    }
    // Raised before the wake-up, as run() tests it on waking and would otherwise sleep again.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void CommandWorker::addJob (std::function<void()> job)
{
    {
        const std::scoped_lock guard (lock);
        jobs.push_back (std::move (job));
    }

    if (! isThreadRunning())
        startThread();

    notify();
}

void CommandWorker::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;
        {
            const std::scoped_lock guard (lock);
            if (! jobs.empty())
            {
                // Moved out so that the job runs with the lock released and addJob() need not wait
                // for it.
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }

        if (job)
            job();
        else
            wait (-1); // a notify() given before this wait is not lost: the event stays set
    }
}
