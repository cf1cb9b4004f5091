/*
 * Feeds hand-built Link timelines to the check at one fixed time and compares each verdict with
 * the table. Usable rows include tempo, beat and time values on the accepted edges; each rejected
 * row puts one field out of range, so a failure points at a single limit.
 */
#include "sync/LinkStateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

using namespace ableton;
using std::chrono::microseconds;

TEST (LinkStateCheck, UsesOnlyStatesItsArithmeticCanTake)
{
    // Rows with a time origin of 0 lie 5,000 s before this, so the usable ones among them also
    // need kMaxMicrosFromNow to be at least 5'000'000'000.
    const microseconds now { 5'000'000'000 };
    // The integer beat origin selects the micro-beat constructor of link::Beats: 1'000'000'000 is
    // 1,000 beats. A double there would count whole beats.
    const auto timeline = [] (double bpm, std::int64_t beatOrigin, std::int64_t timeOrigin)
    { return link::Timeline { link::Tempo (bpm), link::Beats { beatOrigin }, microseconds { timeOrigin } }; };
    constexpr auto kBeats = LinkStateCheck::kMaxMicroBeats;
    constexpr auto kFromNow = LinkStateCheck::kMaxMicrosFromNow;

    const std::tuple<const char*, link::Timeline, bool> cases[] = {
        { "a session's timeline", timeline (120.0, 1'000'000'000, 4'000'000'000), true },
        { "20 BPM", timeline (20.0, 0, 0), true },
        { "999 BPM", timeline (999.0, 0, 0), true },
        { "the widest beats and times", timeline (120.0, -kBeats, now.count() + kFromNow), true },
        { "below 20 BPM", timeline (19.99, 0, 0), false },
        { "above 999 BPM", timeline (999.01, 0, 0), false },
        { "an endless tempo", timeline (std::numeric_limits<double>::infinity(), 0, 0), false },
        { "no tempo at all", timeline (std::nan (""), 0, 0), false },
        { "beat origin past the range", timeline (120.0, kBeats + 1, 0), false },
        { "beat origin at the limit", timeline (120.0, std::numeric_limits<std::int64_t>::min(), 0), false },
        { "time origin too far before now", timeline (120.0, 0, now.count() - kFromNow - 1), false },
        { "time origin at the limit", timeline (120.0, 0, std::numeric_limits<std::int64_t>::max()), false },
    };

    for (const auto& [what, t, usable] : cases)
        EXPECT_EQ (LinkStateCheck::isUsable (t, now), usable) << what;

    // The limit itself is usable, here on the negative side. NaN needs its own case because every
    // ordered comparison with it is false, so a test for "too large" alone would let it through.
    EXPECT_TRUE (LinkStateCheck::isUsableBeat (-LinkStateCheck::kMaxBeats));
    EXPECT_FALSE (LinkStateCheck::isUsableBeat (LinkStateCheck::kMaxBeats * 1.01));
    EXPECT_FALSE (LinkStateCheck::isUsableBeat (std::nan ("")));
}
