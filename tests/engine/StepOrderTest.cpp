// Play directions: the order of the steps for short and full patterns, the passes the loop
// history keeps, and a restore heard in the voice's own direction.
#include "engine/StepOrder.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** The steps a voice of `length` steps plays after Play (playhead at 0), in order. */
std::vector<int> playedOrder (int direction, int length, int count)
{
    RandomSource random (1);
    StepOrder::State state;
    std::vector<int> steps;
    int current = 0;
    for (int i = 0; i < count; ++i)
    {
        current = StepOrder::next (direction, current, length, i > 0, state, random).step;
        steps.push_back (current);
    }
    return steps;
}

/** The steps the engine's voice 0 played (makeSteady: note 60 + step) in `ms` after Play. */
std::vector<int> engineOrder (int direction, int length, double ms)
{
    EngineRig rig;
    rig.makeSteady (0);
    auto& voice = *rig.engine->getVoice (0);
    voice.sequenceLength = length;
    voice.rhythm.direction = direction;
    rig.engine->start();
    rig.playFor (ms);

    std::vector<int> steps;
    for (int note : notesOf (rig.noteOns (1)))
        steps.push_back (note - 60);
    return steps;
}
} // namespace

TEST (StepOrder, PlaysEachDirectionsOrderForShortAndFullPatterns)
{
    using D = VoiceRhythm::Direction;
    struct Case
    {
        int direction, length;
        std::vector<int> order; // after Play, whose playhead is at step 0
    };
    const Case cases[] = {
        { D::forward, 1, { 0, 0, 0, 0 } },
        { D::reverse, 1, { 0, 0, 0, 0 } },
        { D::pendulum, 1, { 0, 0, 0, 0 } },
        { D::forward, 2, { 1, 0, 1, 0, 1 } },
        { D::reverse, 2, { 1, 0, 1, 0, 1 } },
        { D::pendulum, 2, { 1, 0, 1, 0, 1 } },
        { D::forward, 3, { 1, 2, 0, 1, 2, 0, 1 } },
        { D::reverse, 3, { 2, 1, 0, 2, 1, 0, 2 } },
        { D::pendulum, 3, { 1, 2, 1, 0, 1, 2, 1, 0, 1 } },
        { D::pendulum, 4, { 1, 2, 3, 2, 1, 0, 1, 2, 3, 2 } }, // both ends once: 1 2 3 4 3 2 1 2 … counted from 1
    };

    for (const auto& c : cases)
        EXPECT_EQ (playedOrder (c.direction, c.length, (int) c.order.size()), c.order)
            << "direction " << c.direction << ", length " << c.length;

    // 32 steps: reverse runs down from the last step, pendulum turns at both ends.
    std::vector<int> reverse, pendulum;
    for (int s = 31; s >= 0; --s)
        reverse.push_back (s);
    reverse.push_back (31);
    for (int s = 1; s <= 31; ++s)
        pendulum.push_back (s);
    for (int s = 30; s >= 0; --s)
        pendulum.push_back (s);
    pendulum.push_back (1);
    EXPECT_EQ (playedOrder (D::reverse, 32, 33), reverse);
    EXPECT_EQ (playedOrder (D::pendulum, 32, 63), pendulum);

    // The engine plays in the same order (120 BPM 1/8: a step every 250 ms, the first at Play).
    for (const auto& c : cases)
    {
        const auto heard = engineOrder (c.direction, c.length, 250.0 * ((double) c.order.size() - 0.5));
        EXPECT_EQ (heard, c.order) << "engine, direction " << c.direction << ", length " << c.length;
    }
}

TEST (StepOrder, RandomDrawsEveryStepAlikeAndAPlayheadBeyondAShorterPatternComesBack)
{
    for (int length : { 1, 2, 3, 32 })
    {
        const auto steps = playedOrder (VoiceRhythm::random, length, 200 * length);
        std::map<int, int> counts;
        for (int s : steps)
        {
            ASSERT_GE (s, 0);
            ASSERT_LT (s, length);
            ++counts[s];
        }
        for (int s = 0; s < length; ++s)
        {
            EXPECT_GT (counts[s], 130) << "step " << s << " of " << length;
            EXPECT_LT (counts[s], 270) << "step " << s << " of " << length;
        }
    }

    // Shortened from 16 to 4 with the playhead at 9.
    RandomSource random (1);
    for (int direction : { 0, 1, 2 })
    {
        StepOrder::State state;
        const int next = StepOrder::next (direction, 9, 4, true, state, random).step;
        EXPECT_GE (next, 0);
        EXPECT_LT (next, 4);
    }
}

TEST (StepOrder, APassIsThePatternLengthsWorthOfStepsAndTheHistoryKeepsItInStepOrder)
{
    for (int direction : { VoiceRhythm::forward, VoiceRhythm::reverse, VoiceRhythm::pendulum, VoiceRhythm::random })
    {
        SCOPED_TRACE (testing::Message() << "direction " << direction);
        EngineRig rig (7);
        rig.makeSteady (0);
        auto& voice = *rig.engine->getVoice (0);
        voice.sequenceLength = 5;
        voice.lock = 0.5f; // steps are redrawn as they are reached: each pass differs
        voice.rhythm.direction = direction;

        rig.engine->start();
        // Forward's first pass ends at its first wrap (4 steps after Play); the others' after 5.
        const int first = direction == VoiceRhythm::forward ? 4 : 5;
        const double stepMs = 250.0;
        rig.playFor (stepMs * (first - 0.5));
        EXPECT_EQ (rig.engine->getLoopHistory (&voice).size(), 0u);
        rig.playFor (stepMs);
        ASSERT_EQ (rig.engine->getLoopHistory (&voice).size(), 1u);
        rig.playFor (stepMs * 5.0 * 3.0);
        EXPECT_EQ (rig.engine->getLoopHistory (&voice).size(), 4u);

        // The newest loop holds, at each step, the note last heard there during its pass.
        const auto ons = rig.noteOns (1);
        const auto loop = rig.engine->getLoopHistory (&voice).front();
        ASSERT_EQ (loop.length, 5);
        EXPECT_EQ (ons.size(), (size_t) first + 5 * 3 + 1);
        if (direction != VoiceRhythm::random)
        {
            const auto order = playedOrder (direction, 5, (int) ons.size());
            std::map<int, int> lastHeard;
            for (size_t k = ons.size() - 6; k + 1 < ons.size(); ++k)
                lastHeard[order[k]] = ons[k].message.getNoteNumber();
            for (const auto& [step, note] : lastHeard)
                EXPECT_EQ (loop.notes[(size_t) step], note) << "step " << step;
        }
    }
}

TEST (StepOrder, ARestoreKeepsTheDirectionAndForwardPlaysWhatWasHeard)
{
    for (int direction : { VoiceRhythm::forward, VoiceRhythm::reverse, VoiceRhythm::pendulum })
    {
        SCOPED_TRACE (testing::Message() << "direction " << direction);
        EngineRig rig (11);
        rig.makeSteady (0);
        auto& voice = *rig.engine->getVoice (0);
        voice.sequenceLength = 6;
        voice.lock = 0.3f;
        voice.rhythm.direction = direction;
        rig.engine->start();
        rig.playFor (250.0 * 40.0);
        rig.engine->stop();

        const auto loop = rig.engine->getLoopHistory (&voice)[2];
        ASSERT_TRUE (rig.engine->restoreLoop (&voice, loop));
        voice.lock = 1.0f; // heard as restored
        EXPECT_EQ (voice.rhythm.direction, direction);

        const auto before = rig.noteOns (1).size();
        rig.clock.advanceMs (100.0);
        rig.engine->start();
        rig.playFor (250.0 * 11.5);
        const auto ons = rig.noteOns (1);
        ASSERT_EQ (ons.size(), before + 12);
        const auto order = playedOrder (direction, 6, 12);
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ (ons[before + k].message.getNoteNumber(), loop.notes[(size_t) order[k]]) << "step " << k;
    }
}
