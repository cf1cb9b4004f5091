#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

/** A flag one thread sleeps on until another raises it or a deadline passes.

    On Linux the sleep is one futex wait on the flag's own word with an absolute deadline, so a
    wake-up by the deadline takes one system call and no lock; elsewhere a mutex and a condition
    variable do the same. raise() may come from any thread and never allocates; only one thread
    waits. */
class WakeFlag final
{
public:
    using Steady = std::chrono::steady_clock;

    /** Any thread: raises the flag and ends a wait in progress. */
    void raise() noexcept;

    /** The waiting thread: sleeps until the flag is raised or `deadline` passes; true when raised. */
    bool waitUntil (Steady::time_point deadline) noexcept;

    /** The waiting thread: sleeps until the flag is raised. */
    void wait() noexcept;

    /** Any thread. */
    bool isRaised() const noexcept { return word.load (std::memory_order_acquire) != 0; }

    /** The waiting thread, after it has seen the flag. */
    void clear() noexcept { word.store (0, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> word { 0 }; // 1 while raised
#if ! defined(__linux__)
    std::mutex mutex; // with `changed`, the portable sleep
    std::condition_variable changed;
#endif
};
