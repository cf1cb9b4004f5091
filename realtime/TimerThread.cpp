#include "realtime/TimerThread.h"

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

// Tells the core it is in a spin, which saves power and lets a sibling hyperthread run.
inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile ("yield");
#endif
}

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

TimerThread::TimerThread (const Clock& c, Work& w, Waking wk) : clock (c), work (w), waking (wk) {}

TimerThread::~TimerThread()
{
    if (! thread.joinable())
        return;

    ending.store (true);
    woken.raise();
    thread.join();
}

void TimerThread::start()
{
    if (thread.joinable())
        return;

    thread = std::thread ([this] { run(); });
    std::unique_lock<std::mutex> lock (mutex);
    scheduled.wait (lock, [this] { return scheduling.load() != Scheduling::notStarted; });
}

void TimerThread::wake() { woken.raise(); }

void TimerThread::sleepUntil (double dueMs, WakePrecision precision)
{
    using Steady = std::chrono::steady_clock;
    const auto toSteady = [] (double ms)
    { return std::chrono::duration_cast<Steady::duration> (std::chrono::duration<double, std::milli> (ms)); };

    // The wake-up time is absolute on the work's clock; it becomes an absolute deadline on the
    // steady clock, so a wait never adds up periods and nothing drifts. The work's clock is read
    // first: a pause between the two readings then makes the deadline later than the time, never
    // earlier (the spin below ends on it).
    const double clockNowMs = clock.nowMs();
    const auto steadyNow = Steady::now();
    const auto due = steadyNow + toSteady (dueMs - clockNowMs);
    const double leadMs =
        waking == Waking::onTheDot
            ? wakeLead.leadMs (precision, std::chrono::duration<double, std::milli> (steadyNow.time_since_epoch()).count())
            : 0.0;
    const auto sleepEnd = due - toSteady (leadMs);

    if (woken.waitUntil (sleepEnd) || waking != Waking::onTheDot)
        return;

    // Woken by the deadline itself: how late that was teaches the next lead (unless there was no
    // sleep at all, the time being nearer than the lead); the rest of this one is spun out,
    // watching for a wake().
    const auto wokeAt = Steady::now();
    if (sleepEnd > steadyNow)
        wakeLead.noteLateness (std::chrono::duration<double, std::milli> (wokeAt - sleepEnd).count());

    if (wokeAt >= due)
        return;

    // The work's own clock has the last word (its resolution may be coarser than the steady
    // clock's, and a time met on the steady clock could be a microsecond early on it), within a
    // bound, so that a clock that stands still cannot hold the thread.
    const auto bound = due + std::chrono::microseconds (50);
    auto now = wokeAt;
    while (! woken.isRaised() && now < bound && (now < due || clock.nowMs() < dueMs))
    {
        cpuRelax();
        now = Steady::now();
    }
    const double spun = std::chrono::duration<double, std::milli> (now - wokeAt).count();
    wakeLead.noteSpin (spun);
    spunMs.store (spunMs.load (std::memory_order_relaxed) + spun, std::memory_order_relaxed);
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
    {
        const auto obtained = requestRealTimeScheduling();
        const std::lock_guard<std::mutex> lock (mutex);
        scheduling = obtained;
    }
    scheduled.notify_one();

    for (;;)
    {
        const double nextMs = work.runDueWork();
        const WakePrecision precision = work.nextRunPrecision();
        runs.fetch_add (1, std::memory_order_relaxed);

        if (! woken.isRaised() && std::isfinite (nextMs))
            sleepUntil (nextMs, precision);
        else if (! woken.isRaised())
            woken.wait(); // nothing planned (the transport is stopped): asleep until someone wakes us

        if (ending.load())
            return;

        woken.clear();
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
