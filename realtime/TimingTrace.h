#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/** One sample of a timing trace: when it happened, and by how much it was off (both ms). */
struct TimingSample
{
    double timeMs = 0.0;
    float valueMs = 0.0f;
};

/** The last samples of a timing figure (a clock pulse's arrival error, a note's send lateness),
    kept for a screen to draw: a fixed ring, so that recording costs two stores and a count on the
    real-time path, and a reader copies it without a lock, keeping only the samples a writer cannot
    have overwritten while it copied (so Capacity - 1 at most: the oldest slot is the next write's).

    Threads: one writer at a time (the callers serialise their record calls: one thread, or under
    one lock); readers on any thread, no lock. */
template <std::size_t Capacity>
class TimingTrace final
{
public:
    static constexpr std::size_t kCapacity = Capacity;

    /** The writer: a sample at `timeMs` of `valueMs`. Allocates nothing, waits for nothing. */
    void record (double timeMs, double valueMs) noexcept
    {
        const auto n = recorded.load (std::memory_order_relaxed);
        auto& slot = slots[(std::size_t) (n % Capacity)];
        slot.timeMs.store (timeMs, std::memory_order_relaxed);
        slot.valueMs.store ((float) valueMs, std::memory_order_relaxed);
        recorded.store (n + 1, std::memory_order_release);
    }

    /** Any thread: how many samples were ever recorded (it changes with every new one). */
    std::uint64_t getNumRecorded() const noexcept { return recorded.load (std::memory_order_acquire); }

    /** Any thread (it allocates into `out`, so not the real-time one): appends the samples kept
        whose time is at least `sinceMs`, oldest first. */
    void copySince (double sinceMs, std::vector<TimingSample>& out) const
    {
        const auto end = recorded.load (std::memory_order_acquire);
        const auto begin = end > Capacity ? end - Capacity : 0;
        const auto first = out.size();

        for (auto n = begin; n < end; ++n)
        {
            const auto& slot = slots[(std::size_t) (n % Capacity)];
            out.push_back ({ slot.timeMs.load (std::memory_order_relaxed), slot.valueMs.load (std::memory_order_relaxed) });
        }

        // What the writer began to overwrite while we copied is not kept: the samples up to the
        // one whose slot the newest write (perhaps unfinished) reused.
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto after = recorded.load (std::memory_order_relaxed);
        const auto lostUpTo = after + 1 > Capacity ? after + 1 - Capacity : 0;
        const auto lost = lostUpTo > begin ? std::min<std::uint64_t> (lostUpTo - begin, end - begin) : 0;

        // Oldest first: keep the copies from the first that was neither overwritten nor too old.
        auto keepFrom = first + (std::size_t) lost;
        while (keepFrom < out.size() && out[keepFrom].timeMs < sinceMs)
            ++keepFrom;
        out.erase (out.begin() + (std::ptrdiff_t) first, out.begin() + (std::ptrdiff_t) keepFrom);
    }

private:
    struct Slot
    {
        std::atomic<double> timeMs { 0.0 };
        std::atomic<float> valueMs { 0.0f };
    };

    std::array<Slot, Capacity> slots {};
    std::atomic<std::uint64_t> recorded { 0 }; // the writer's count, published after each sample
};
