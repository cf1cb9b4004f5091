#pragma once

#include "base/Clock.h"
#include "realtime/WakeFlag.h"
#include "realtime/WakeLead.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

/** The engine's own timer thread: runs a piece of work, then sleeps until the absolute time the
    work asked for, again and again, for as long as it lives.

    The sleep is an absolute-time wait on the steady clock (no period is added up, so nothing
    drifts), which wake() ends at once. Waking on the dot, the thread asks to be woken a learnt lead
    before the time (WakeLead: the lateness of this machine's own wake-ups) and spins the rest, so
    the work runs at its time rather than whenever the kernel gets round to the thread; a spin
    lasts at most WakeLead::kMaxLeadMs, a wake() ends it, and only times that must be exact spin
    at any cost (notes share a small budget; a wake-up that only looks does not spin).

    Work that has nothing to do (the transport is stopped) asks for no time at all, and the
    thread then sleeps until woken: starting and stopping the transport only change the work's
    state and wake the thread, so no thread is ever created or joined on the caller's thread. When
    it starts, the thread asks once for real-time scheduling (SCHED_FIFO at a modest priority, with
    the memory present at that moment locked); when that is refused it runs at normal priority
    with the smallest timer slack.
*/
class TimerThread final
{
public:
    /** Work due within this many ms (what a wait and its spin cannot resolve), or in the past, goes
        at once. Small, since whatever falls within it leaves early: a pulse due just after a note
        leaves with the note, unless the thread spins the few microseconds to its own time. */
    static constexpr double kImmediateSendMs = 0.005;

    /** What the thread got when it asked for real-time scheduling. */
    enum class Scheduling
    {
        notStarted,
        realTime, // SCHED_FIFO, memory locked
        normal    // refused: normal priority, 1 ns timer slack
    };

    /** How the thread waits for a time. */
    enum class Waking
    {
        sleep,   // sleeps to the time: as late as this machine's wake-ups are
        onTheDot // sleeps to a learnt lead before it and spins the rest
    };

    /** What the thread runs. */
    class Work
    {
    public:
        virtual ~Work() = default;

        /** Does what is due and returns when (ms on the thread's clock) to run again; infinity
            (or any time that is not finite) to sleep until woken. Runs on the thread. */
        virtual double runDueWork() = 0;

        /** How exactly the time the last runDueWork returned must be met (WakeLead says what each
            precision costs). Runs on the thread, right after runDueWork. */
        virtual WakePrecision nextRunPrecision() const noexcept { return WakePrecision::budgeted; }
    };

    /** `clock` is the time base of the work's wake-up times; both must outlive the thread. */
    TimerThread (const Clock& clock, Work& work, Waking waking = Waking::sleep);

    /** Ends the thread, if it was started, and waits for it: a run of the work in progress
        finishes first, so the caller must not hold a lock that the work takes. */
    ~TimerThread();

    /** Creates the thread, which runs the work at once and then whenever it asks. Once, by the
        owner while it is being built (the only place that creates the thread). Returns once the
        thread has its scheduling: a new thread starts at normal priority, and on a busy machine
        it may wait milliseconds for its first turn, which must not fall on the first note. */
    void start();

    /** Any thread, without allocating: makes the thread run its work now instead of at its
        planned time (or instead of sleeping). */
    void wake();

    /** How many times the thread has run its work (its wake-ups), for the benchmarks. Any thread. */
    std::uint64_t getRuns() const noexcept { return runs.load (std::memory_order_relaxed); }

    /** How long (ms) the thread has spun in all, waiting out its leads, for the benchmarks. Any thread. */
    double getSpunMs() const noexcept { return spunMs.load (std::memory_order_relaxed); }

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
    void sleepUntil (double dueMs, WakePrecision precision);
    static Scheduling requestRealTimeScheduling();

    const Clock& clock;
    Work& work;
    const Waking waking;
    WakeLead wakeLead; // the thread's only
    std::thread thread; // created by start() and joined by the destructor, both on the owner's thread

    // wake() raises it on any thread and the thread clears it before each run of the work; the
    // sleep is a wait on it, and a spin, which holds no lock, watches it.
    WakeFlag woken;
    std::atomic<bool> ending { false }; // set by the destructor before it raises `woken`
    std::mutex mutex; // with `scheduled`: start() waits for `scheduling`
    std::condition_variable scheduled;

    std::atomic<Scheduling> scheduling { Scheduling::notStarted }; // the thread writes, any thread reads
    std::atomic<std::uint64_t> runs { 0 }; // the thread counts, any thread reads
    std::atomic<double> spunMs { 0.0 };    // the thread adds, any thread reads

    TimerThread (const TimerThread&) = delete;
    TimerThread& operator= (const TimerThread&) = delete;
};
