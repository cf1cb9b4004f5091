#pragma once

#include "base/Clock.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** The engine's own timer thread: runs a piece of work, then sleeps until the absolute time the
    work asked for, again and again until stopped.

    The sleep is an absolute-time wait on the steady clock (no period is added up, so nothing
    drifts, and nothing spins), which stop() and wake() end at once. On start the thread asks for
    real-time scheduling (SCHED_FIFO at a modest priority, with the memory present at that moment
    locked); when that is refused it runs at normal priority with the smallest timer slack.
*/
class TimerThread final
{
public:
    /** What the thread got when it asked for real-time scheduling. */
    enum class Scheduling
    {
        notStarted,
        realTime, // SCHED_FIFO, memory locked
        normal    // refused: normal priority, 1 ns timer slack
    };

    /** Does what is due and returns when (ms on `clock`) to run again. Runs on the thread. */
    using Work = std::function<double()>;

    /** `clock` (which must outlive the thread) is the time base of the work's wake-up times. */
    explicit TimerThread (const Clock& clock);

    /** Stops the thread. */
    ~TimerThread();

    /** Starts the thread running `work` (at once, then whenever it asks). Not while running. */
    void start (Work work);

    /** Ends the thread and waits for it: a run of the work in progress finishes first, so the
        caller must not hold a lock that the work takes. Nothing when not running. */
    void stop();

    /** Any thread: makes the thread run its work now instead of at its planned time. */
    void wake();

    bool isRunning() const noexcept { return thread.joinable(); }

    /** The scheduling the last started thread obtained. Any thread. */
    Scheduling getScheduling() const noexcept { return scheduling.load(); }

    /** Locks the memory the process has now (once per process; not MCL_FUTURE, which could make
        the GUI's later allocations fail), so that the real-time thread takes no page faults.
        Call it before the first start, where its few milliseconds delay nothing; a thread gets
        real-time scheduling only when this succeeded. True when the memory is locked. */
    static bool lockPresentMemory();

    /** "fifo", "other" or "none", as the benchmark prints it. */
    static const char* describe (Scheduling scheduling) noexcept;

private:
    void run();
    static Scheduling requestRealTimeScheduling();

    const Clock& clock;
    Work work;           // set before the thread starts, then read by it only
    std::thread thread;  // started and joined by the owner's start/stop (serialised by the owner)

    std::mutex mutex;    // guards the two flags below; held only around the wait and the flags
    std::condition_variable wakeUp;
    bool stopping = false;
    bool woken = false;

    std::atomic<Scheduling> scheduling { Scheduling::notStarted };
};
