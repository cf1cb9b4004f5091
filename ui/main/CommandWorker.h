#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <mutex>

/** The screen commands' worker: one thread, started with the first job, that runs the jobs in
    the order given and sleeps without a timeout between them (JUCE's thread pool wakes its
    threads twice a second while idle). Its end drops the jobs not yet begun and waits, however
    long, for the one under way. Jobs are added from the message thread and run on the worker. */
class CommandWorker final : private juce::Thread
{
public:
    CommandWorker();
    ~CommandWorker() override;

    void addJob (std::function<void()> job);

    /** Whether the worker's thread has been started (by the first job). */
    bool hasStarted() const { return isThreadRunning(); }

private:
    void run() override;

    std::mutex lock; // guards jobs
    std::deque<std::function<void()>> jobs; // added on the message thread, taken on the worker

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandWorker)
};
