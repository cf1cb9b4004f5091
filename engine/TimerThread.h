#pragma once

#include "base/Clock.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

/** The engine's own timer thread: runs a piece of work, then sleeps until the absolute time the
    work asked for, again and again, for as long as it lives.

    The sleep is an absolute-time wait on the steady clock (no period is added up, so nothing
    drifts, and nothing spins), which wake() ends at once. Work that has nothing to do (the
    transport is stopped) asks for no time at all, and the thread then sleeps until woken: starting
    and stopping the transport only change the work's state and wake the thread, so no thread is
    ever created or joined on the caller's thread. When it starts, the thread asks once for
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

    /** What the thread runs. */
    class Work
    {
    public:
        virtual ~Work() = default;

        /** Does what is due and returns when (ms on the thread's clock) to run again; infinity
            (or any time that is not finite) to sleep until woken. Runs on the thread. */
        virtual double runDueWork() = 0;
    };

    /** `clock` is the time base of the work's wake-up times; both must outlive the thread. */
    TimerThread (const Clock& clock, Work& work);

    /** Ends the thread, if it was started, and waits for it: a run of the work in progress
        finishes first, so the caller must not hold a lock that the work takes. */
    ~TimerThread();

    /** Creates the thread, which runs the work at once and then whenever it asks. Once, by the
        owner while it is being built (the only place that creates the thread). */
    void start();

    /** Any thread, without allocating: makes the thread run its work now instead of at its
        planned time (or instead of sleeping). */
    void wake();

    /** How many times the thread has run its work (its wake-ups), for the benchmarks. Any thread. */
    std::uint64_t getRuns() const noexcept { return runs.load (std::memory_order_relaxed); }

    /** The scheduling the thread obtained when it started. Any thread. */
    Scheduling getScheduling() const noexcept { return scheduling.load(); }

    /** Locks the memory the process has now (once per process; not MCL_FUTURE, which could make
        the GUI's later allocations fail), so that the real-time thread takes no page faults.
        Call it before start(), where its few milliseconds delay nothing; the thread gets
        real-time scheduling only when this succeeded. True when the memory is locked. */
    static bool lockPresentMemory();

    /** "fifo", "other" or "none", as the benchmark prints it. */
    static const char* describe (Scheduling scheduling) noexcept;

private:
    void run();
    static Scheduling requestRealTimeScheduling();

    const Clock& clock;
    Work& work;
    std::thread thread; // created by start() and joined by the destructor, both on the owner's thread

    std::mutex mutex; // guards the two flags below; held only around the wait and the flags
    std::condition_variable wakeUp;
    bool ending = false; // set by the destructor
    bool woken = false;  // set by wake() on any thread, cleared by the thread

    std::atomic<Scheduling> scheduling { Scheduling::notStarted }; // the thread writes, any thread reads
    std::atomic<std::uint64_t> runs { 0 }; // the thread counts, any thread reads

    TimerThread (const TimerThread&) = delete;
    TimerThread& operator= (const TimerThread&) = delete;
};
