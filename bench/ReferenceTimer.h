// The benchmarks' reference: what a JUCE program does by default.
#pragma once

#include "engine/SequencerEngine.h"

#include <juce_events/juce_events.h>

#include <sched.h>

#include <atomic>

/** A 1 ms juce::HighResolutionTimer whose callback does the engine's timer work (the engine in
    TimerMode::manual), so that each due note or clock pulse leaves at the first tick after its
    time. Counts its callbacks (its wake-ups) and notes the scheduling it ran with. */
class ReferenceTimer final : public juce::HighResolutionTimer
{
public:
    explicit ReferenceTimer (SequencerEngine& e) : engine (e) {}
    ~ReferenceTimer() override { stopTimer(); }

    void hiResTimerCallback() override
    {
        if (policy.load() < 0)
            policy = sched_getscheduler (0);
        callbacks.fetch_add (1, std::memory_order_relaxed);
        engine.runTimerTickNowForTests();
    }

    /** "fifo" or "other", as the benchmarks print it. */
    const char* describeScheduling() const noexcept
    {
        const int p = policy.load();
        return p == SCHED_FIFO || p == SCHED_RR ? "fifo" : "other";
    }

    std::atomic<int> policy { -1 };
    std::atomic<long> callbacks { 0 };

private:
    SequencerEngine& engine;
};
