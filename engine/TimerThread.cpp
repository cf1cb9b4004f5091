#include "engine/TimerThread.h"

#include <chrono>
#include <cmath>

#if defined(__linux__)
    #include <pthread.h>
    #include <sched.h>
    #include <sys/mman.h>
    #include <sys/prctl.h>
#endif

namespace
{
// Above every ordinary thread, below the kernel's interrupt threads (50).
constexpr int kRealTimePriority = 10;

// The sanitizers reserve terabytes of shadow memory; locking all present memory is out there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMayLockMemory = false;
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMayLockMemory = false;
    #else
constexpr bool kMayLockMemory = true;
    #endif
#else
constexpr bool kMayLockMemory = true;
#endif

} // namespace

bool TimerThread::lockPresentMemory()
{
#if defined(__linux__)
    static const bool locked = kMayLockMemory && mlockall (MCL_CURRENT) == 0;
    return locked;
#else
    return false;
#endif
}

TimerThread::TimerThread (const Clock& c, Work& w) : clock (c), work (w) {}

TimerThread::~TimerThread()
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        ending = true;
    }
    wakeUp.notify_one();
    thread.join();
}

void TimerThread::start()
{
    if (! thread.joinable())
        thread = std::thread ([this] { run(); });
}

void TimerThread::wake()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        woken = true;
    }
    wakeUp.notify_one();
}

const char* TimerThread::describe (Scheduling s) noexcept
{
    switch (s)
    {
        case Scheduling::realTime: return "fifo";
        case Scheduling::normal: return "other";
        case Scheduling::notStarted: break;
    }
    return "none";
}

void TimerThread::run()
{
    scheduling = requestRealTimeScheduling();

    for (;;)
    {
        const double nextMs = work.runDueWork();
        runs.fetch_add (1, std::memory_order_relaxed);

        std::unique_lock<std::mutex> lock (mutex);

        if (! woken && ! ending && std::isfinite (nextMs))
        {
            // The wake-up time is absolute on the work's clock; it becomes an absolute deadline on
            // the steady clock, so a wait never adds up periods and nothing drifts.
            const auto delay = std::chrono::duration<double, std::milli> (nextMs - clock.nowMs());
            const auto deadline = std::chrono::steady_clock::now()
                                  + std::chrono::duration_cast<std::chrono::steady_clock::duration> (delay);
            wakeUp.wait_until (lock, deadline, [this] { return woken || ending; });
        }
        else if (! woken && ! ending)
        {
            // Nothing planned (the transport is stopped): asleep until someone wakes us.
            wakeUp.wait (lock, [this] { return woken || ending; });
        }

        if (ending)
            return;

        woken = false;
    }
}

TimerThread::Scheduling TimerThread::requestRealTimeScheduling()
{
#if defined(__linux__)
    sched_param realTime {};
    realTime.sched_priority = kRealTimePriority;

    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &realTime) == 0)
    {
        if (lockPresentMemory()) // done by now, as a rule, before the first start
            return Scheduling::realTime;

        sched_param normal {};
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);
    }

    // Without real-time rights, at least let the kernel wake us when asked rather than up to
    // 50 us later.
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    return Scheduling::normal;
}
