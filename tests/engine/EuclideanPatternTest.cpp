// Euclidean rhythms: Bjorklund's published strings, the even spacing of the hits, rotation, and
// the pattern laid on a voice's steps (its first hit on the first step heard after Play).
#include "engine/EuclideanPattern.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string asString (std::uint32_t bits, int steps)
{
    std::string text;
    for (int i = 0; i < steps; ++i)
        text += ((bits >> i) & 1u) != 0 ? 'x' : '.';
    return text;
}
} // namespace

TEST (EuclideanPattern, GivesThePublishedRhythms)
{
    // Toussaint, "The Euclidean algorithm generates traditional musical rhythms" (2005).
    struct Row
    {
        int k, n;
        const char* rhythm;
    };
    const Row rows[] = {
        { 1, 4, "x..." },
        { 3, 4, "x.xx" },
        { 2, 5, "x.x.." },
        { 3, 5, "x.x.x" },
        { 5, 6, "x.xxxx" },
        { 3, 7, "x.x.x.." },
        { 4, 7, "x.x.x.x" },
        { 3, 8, "x..x..x." },
        { 5, 8, "x.xx.xx." },
        { 7, 8, "x.xxxxxx" },
        { 4, 9, "x.x.x.x.." },
        { 5, 9, "x.x.x.x.x" },
        { 4, 11, "x..x..x..x." },
        { 5, 11, "x.x.x.x.x.." },
        { 4, 12, "x..x..x..x.." },
        { 5, 12, "x..x.x..x.x." },
        { 7, 12, "x.xx.x.xx.x." },
        { 5, 16, "x..x..x..x..x..." },
        { 7, 16, "x..x.x.x..x.x.x." },
        { 9, 16, "x.xx.x.x.xx.x.x." },
        { 11, 24, "x..x.x.x.x.x..x.x.x.x.x." },
        { 13, 24, "x.xx.x.x.x.x.xx.x.x.x.x." },
    };

    for (const auto& row : rows)
        EXPECT_EQ (asString (EuclideanPattern::published (row.k, row.n), row.n), row.rhythm)
            << "E(" << row.k << "," << row.n << ")";
}

TEST (EuclideanPattern, SpreadsTheHitsAsEvenlyAsPossibleForEveryLength)
{
    for (int n = 1; n <= EuclideanPattern::kMaxSteps; ++n)
    {
        for (int k = 0; k <= n; ++k)
        {
            const auto bits = EuclideanPattern::published (k, n);
            std::vector<int> hits;
            for (int i = 0; i < n; ++i)
                if ((bits >> i) & 1u)
                    hits.push_back (i);

            ASSERT_EQ ((int) hits.size(), k) << "E(" << k << "," << n << ")";
            EXPECT_TRUE (n == 32 || (bits >> n) == 0) << "no bit beyond the pattern, E(" << k << "," << n << ")";

            if (k == 0)
                continue;

            EXPECT_EQ (hits.front(), 0) << "the published string starts on a hit, E(" << k << "," << n << ")";

            // Gaps between consecutive hits, around the loop.
            int shortest = n, longest = 0;
            for (size_t h = 0; h < hits.size(); ++h)
            {
                const int gap = h + 1 < hits.size() ? hits[h + 1] - hits[h] : hits.front() + n - hits[h];
                shortest = std::min (shortest, gap);
                longest = std::max (longest, gap);
            }
            EXPECT_LE (longest - shortest, 1) << "E(" << k << "," << n << ")";
        }
    }
}

TEST (EuclideanPattern, OutOfRangeHitsAndLengthsAreLimited)
{
    EXPECT_EQ (EuclideanPattern::published (-3, 8), 0u);
    EXPECT_EQ (EuclideanPattern::published (9, 8), 0xffu);
    EXPECT_EQ (EuclideanPattern::published (40, 40), 0xffffffffu);
    EXPECT_EQ (EuclideanPattern::published (1, 0), 1u); // one step
}

TEST (EuclideanPattern, OnAVoiceRotationZeroPutsTheFirstHitOnTheFirstStepHeard)
{
    // Play plays step 1 first, so position 0 of the string lies on step 1 and its last on step 0.
    EXPECT_EQ (asString (EuclideanPattern::stepHits (3, 8, 0), 8), ".x..x..x");
    // Rotation moves the pattern later on the steps, and wraps in both ways.
    EXPECT_EQ (asString (EuclideanPattern::stepHits (3, 8, 1), 8), "x.x..x..");
    EXPECT_EQ (asString (EuclideanPattern::stepHits (3, 8, 2), 8), ".x.x..x.");
    EXPECT_EQ (asString (EuclideanPattern::stepHits (5, 8, 7), 8), "x.xx.xx.");

    for (int n : { 1, 5, 16, 32 })
        for (int r = -2 * n; r <= 2 * n; ++r)
        {
            EXPECT_EQ (EuclideanPattern::stepHits (n / 2 + 1, n, r), EuclideanPattern::stepHits (n / 2 + 1, n, r + n))
                << n << " steps, rotation " << r;
            // The rotation moves every hit by one step each.
            const auto once = EuclideanPattern::stepHits (3, n, r), twice = EuclideanPattern::stepHits (3, n, r + 1);
            for (int s = 0; s < n; ++s)
                EXPECT_EQ ((once >> s) & 1u, (twice >> ((s + 1) % n)) & 1u) << n << " steps, rotation " << r;
        }
}

TEST (EuclideanPattern, AVoicesHitSoundsWhenItsStoredGateIsOnAndEveryOtherStepRests)
{
    EngineRig rig;
    rig.makeSteady (0); // note 60 + step, every gate on, lock 1
    auto& voice = *rig.engine->getVoice (0);
    voice.sequenceLength = 8;
    voice.gatePattern[4] = false;
    voice.rhythm.gateMode = VoiceRhythm::euclideanGate;
    voice.rhythm.euclidHits = 3; // x..x..x. from step 1: hits on steps 1, 4 and 7
    voice.division = 3;
    rig.engine->start();
    rig.playFor (250.0 * 16 - 125.0); // two passes

    EXPECT_EQ (notesOf (rig.noteOns (1)), (std::vector<int> { 61, 67, 61, 67 }));

    // Probability mode again: every stored gate plays; the hits and rotation stay as they were.
    voice.rhythm.gateMode = VoiceRhythm::probabilityGate;
    rig.playFor (250.0 * 8);
    EXPECT_EQ (notesOf (rig.noteOns (1)).size(), 4u + 7u);
    EXPECT_EQ (voice.rhythm.euclidHits, 3);
}
