// The floor of the benchmarks: this machine's own wake-up limit.
#pragma once

#include "engine/SequencerEngine.h"
#include "realtime/TimerThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

/** A bare thread of the engine's scheduling class (a TimerThread, which asks for the same
    real-time scheduling and waits the same way) that sleeps to given send times and, at each,
    only notes when it woke: what any player on this machine could do at best. A time within the
    engine's immediate-send window of a wake-up counts as served by it, as the engine's do. */
class FloorPlayer final : public TimerThread::Work
{
public:
    /** `dueMs`: the send times, ascending, on `clock`. `immediateMs`: how far ahead of a wake-up a
        time counts as served by it (the engine's window unless a benchmark tries another). */
    FloorPlayer (const Clock& c, std::vector<double> dueMs, double immediateMs = SequencerEngine::kImmediateSendMs)
        : clock (c), due (std::move (dueMs)), sent (due.size(), std::numeric_limits<double>::quiet_NaN()),
          immediateWindowMs (immediateMs)
    {
    }

    /** Plays every time (or gives up half a second after the last), then ends the thread. */
    void play()
    {
        TimerThread::lockPresentMemory();
        thread = std::make_unique<TimerThread> (clock, static_cast<TimerThread::Work&> (*this));
        thread->start();
        // Asleep until the last time, so that this thread costs the process nothing meanwhile.
        const double lastMs = due.empty() ? clock.nowMs() : due.back();
        std::this_thread::sleep_for (
            std::chrono::duration<double, std::milli> (std::max (0.0, lastMs - clock.nowMs())));
        while (! finished.load() && clock.nowMs() < lastMs + 500.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        runs = thread->getRuns();
        scheduling = thread->getScheduling();
        thread.reset();
    }

    /** When the thread served each time (NaN: never). */
    const std::vector<double>& getSentMs() const noexcept { return sent; }
    const std::vector<double>& getDueMs() const noexcept { return due; }
    std::uint64_t getRuns() const noexcept { return runs; }
    TimerThread::Scheduling getScheduling() const noexcept { return scheduling; }

    /** The thread's work: notes the wake-up for every time now due; the next time, or none. */
    double runDueWork() override
    {
        const double now = clock.nowMs();
        while (next < due.size() && due[next] <= now + immediateWindowMs)
            sent[next++] = now;
        finished = next == due.size();
        return next < due.size() ? due[next] : std::numeric_limits<double>::infinity();
    }

private:
    const Clock& clock;
    const std::vector<double> due;
    std::vector<double> sent; // written by the thread while it plays, read after play()
    const double immediateWindowMs;
    size_t next = 0; // the thread's only
    std::atomic<bool> finished { false };
    std::unique_ptr<TimerThread> thread;
    std::uint64_t runs = 0;
    TimerThread::Scheduling scheduling = TimerThread::Scheduling::notStarted;
};
