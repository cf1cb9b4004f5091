#include "realtime/TimingTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (TimingTrace, KeepsTheLastSamplesOldestFirstFromATime)
{
    struct Case
    {
        const char* what;
        int recorded; // samples k = 0, 1, ... at 1000 + 10 k ms, of k / 10 ms
        double sinceMs;
        int firstKept, lastKept; // -1: none
    };
    const Case cases[] = {
        { "none recorded", 0, 0.0, -1, -1 },
        { "all of a few", 5, 0.0, 0, 4 },
        { "from a time", 5, 1020.0, 2, 4 },
        { "from after the newest", 5, 1041.0, -1, -1 },
        { "the ring full: the oldest is the slot a write would take next", 16, 0.0, 1, 15 },
        { "wrapped: the newest 15", 40, 0.0, 25, 39 },
        { "wrapped, from a time", 40, 1355.0, 36, 39 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TimingTrace<16> trace;
        for (int k = 0; k < c.recorded; ++k)
            trace.record (1000.0 + 10.0 * k, k / 10.0);
        EXPECT_EQ (trace.getNumRecorded(), (std::uint64_t) c.recorded);

        std::vector<TimingSample> out { { -1.0, -1.0f } }; // appended to, not replaced
        trace.copySince (c.sinceMs, out);
        ASSERT_GE (out.size(), 1u);
        EXPECT_EQ (out.front().timeMs, -1.0);
        const int kept = c.firstKept < 0 ? 0 : c.lastKept - c.firstKept + 1;
        ASSERT_EQ ((int) out.size() - 1, kept);
        for (int i = 0; i < kept; ++i)
        {
            const int k = c.firstKept + i;
            EXPECT_EQ (out[(size_t) i + 1].timeMs, 1000.0 + 10.0 * k);
            EXPECT_FLOAT_EQ (out[(size_t) i + 1].valueMs, (float) (k / 10.0));
        }
    }
}

TEST (TimingTrace, AReaderBesideAWriterGetsOnlyWholeSamplesInOrder)
{
    // The writer's samples carry their own number in both fields: a copy that mixed two writes,
    // or kept a slot the writer reused, would show it.
    TimingTrace<64> trace;
    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            for (int k = 0; k < 200000; ++k)
                trace.record ((double) k, (double) (k % 1000));
            done = true;
        });

    int reads = 0;
    std::vector<TimingSample> out;
    while (! done || reads == 0)
    {
        out.clear();
        trace.copySince (0.0, out);
        ++reads;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto k = (long long) out[i].timeMs;
            ASSERT_FLOAT_EQ (out[i].valueMs, (float) (k % 1000)) << "a torn sample";
            if (i > 0)
            {
                ASSERT_EQ (out[i].timeMs, out[i - 1].timeMs + 1.0) << "out of order, or one left out";
            }
        }
        ASSERT_LT (out.size(), 64u);
    }
    writer.join();
    EXPECT_GT (reads, 0);
}
