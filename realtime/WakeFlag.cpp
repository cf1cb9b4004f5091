/*
 * Sleeps on a flag word and wakes the sleeper, by futex on Linux and by condition variable
 * elsewhere. The waits leave the flag raised, so the waiter must clear it before it can sleep
 * again.
 */
#include "realtime/WakeFlag.h"

#if defined(__linux__)
    #include <cerrno>
    #include <climits>
    #include <ctime>
    #include <linux/futex.h>
    #include <sys/syscall.h>
    #include <unistd.h>
#endif

#if defined(__linux__)
namespace
{
// steady_clock is CLOCK_MONOTONIC here, which FUTEX_WAIT_BITSET's absolute deadline is on.
long futexWait (std::atomic<std::uint32_t>& word, const timespec* deadline)
{
    // The kernel sleeps only while the word is still 0, so a raise after the caller's check makes
    // this return at once.
    return syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0u,
                    deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}
} // namespace

void WakeFlag::raise() noexcept
{
    word.store (1, std::memory_order_release);
    syscall (SYS_futex, reinterpret_cast<std::uint32_t*> (&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

bool WakeFlag::waitUntil (Steady::time_point deadline) noexcept
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds> (deadline.time_since_epoch()).count();
    // The kernel refuses a negative timespec with EINVAL, and the loop below, which gives up only
    // on ETIMEDOUT, would then spin.
    if (sinceEpoch < 0)
        return isRaised();
    const timespec at { (time_t) (sinceEpoch / 1000000000), (long) (sinceEpoch % 1000000000) };

    // A wait ends early on a signal or a stale wake; it goes on until the flag or the deadline.
    while (! isRaised())
        if (futexWait (word, &at) != 0 && errno == ETIMEDOUT)
            break;
    return isRaised();
}

void WakeFlag::wait() noexcept
{
    while (! isRaised())
        futexWait (word, nullptr);
}

#else

void WakeFlag::raise() noexcept
{
    {
        // Without the mutex, the store and notification could fall between a waiter's check and
        // its sleep, and the wake would be lost.
        const std::lock_guard<std::mutex> lock (mutex);
        word.store (1, std::memory_order_release);
    }
    changed.notify_one();
}

bool WakeFlag::waitUntil (Steady::time_point deadline) noexcept
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_until (lock, deadline, [this] { return isRaised(); });
}

void WakeFlag::wait() noexcept
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return isRaised(); });
}

#endif
