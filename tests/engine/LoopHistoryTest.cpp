// Each voice's last loops: kept at every wrap as the wire carried them, put back by a restore from
// the voice's next step on, with no effect on any other voice.
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace
{
constexpr int kSixteenth = 4; // the division the voices here play
constexpr double kStepMs = 125.0; // a 1/16 step at the rig's 120 BPM
constexpr int kRest = -1; // what a step that sent no note-on sounded
using HeardPass = std::vector<std::optional<int>>; // per step: its note, a rest, or not heard

/** Plays a rig's engine one step of the 1/16 grid at a time and tells what each step sent. */
class StepByStep
{
public:
    explicit StepByStep (EngineRig& r) : rig (r) {}

    /** Starts the transport and plays its first step (it sounds at the start). */
    void start()
    {
        rig.engine->start();
        playStep (kStepMs / 2.0);
    }

    /** Plays the next step of the grid. */
    void next() { playStep (kStepMs); }

    /** What the last step sent on `channel`: its note-on's note, or kRest. */
    int heard (int channel) const
    {
        for (size_t i = sentBefore; i < sent.size(); ++i)
            if (sent[i].message.isNoteOn() && sent[i].message.getChannel() == channel)
                return sent[i].message.getNoteNumber();
        return kRest;
    }

    /** The note the step of `loop` sounds, or kRest. */
    static int soundOf (const PlayedLoop& loop, int step)
    {
        return loop.gates[(size_t) step] ? loop.notes[(size_t) step] : kRest;
    }

    const std::vector<RecordingMidiDevices::Sent>& getSent() const noexcept { return sent; }

private:
    void playStep (double ms)
    {
        sentBefore = sent.size();
        rig.playFor (ms); // from the middle of one step to the middle of the next
        sent = rig.devices.getSent();
    }

    EngineRig& rig;
    std::vector<RecordingMidiDevices::Sent> sent;
    size_t sentBefore = 0;
};

/** A drifting voice on "dev-a": lock and mutation at one half, rests, 1/16, `length` steps. */
VoiceParameters& makeDrifting (EngineRig& rig, int index, int length, int channel = 1)
{
    rig.makeSteady (index, "dev-a", channel);
    auto& voice = *rig.engine->getVoice (index);
    voice.lock = 0.5f;
    voice.mutation = 0.5f;
    voice.gateProbability = 0.6f;
    voice.division = kSixteenth;
    voice.sequenceLength = length;
    return voice;
}

void expectHeard (const PlayedLoop& kept, const HeardPass& heard)
{
    ASSERT_EQ (kept.length, (int) heard.size());
    for (size_t i = 0; i < heard.size(); ++i)
    {
        if (heard[i].has_value())
        {
            EXPECT_EQ (StepByStep::soundOf (kept, (int) i), *heard[i]) << "step " << i;
        }
    }
}

/** The timed bytes one channel sent, for comparing two runs exactly. */
std::vector<std::tuple<double, juce::String, std::vector<juce::uint8>>>
    wireOf (const std::vector<RecordingMidiDevices::Sent>& sent, int channel)
{
    std::vector<std::tuple<double, juce::String, std::vector<juce::uint8>>> wire;
    for (const auto& s : sent)
        if (s.message.getChannel() == channel)
            wire.emplace_back (
                s.timeMs, s.deviceIdentifier,
                std::vector<juce::uint8> (s.message.getRawData(), s.message.getRawData() + s.message.getRawDataSize()));
    return wire;
}

PlayedLoop loopOfLength (int length, int firstNote)
{
    PlayedLoop loop;
    loop.length = length;
    for (int i = 0; i < length; ++i)
    {
        loop.notes[(size_t) i] = firstNote + i;
        loop.gates[(size_t) i] = i % 3 != 2;
    }
    return loop;
}
} // namespace

//==============================================================================================
TEST (LoopHistory, TheRingKeepsTheNewestSixteen)
{
    LoopHistory history;
    EXPECT_EQ (history.size(), 0);
    EXPECT_EQ (history.loopsAgo (1).length, 0);

    history.record (PlayedLoop {}); // a loop without steps is none
    EXPECT_EQ (history.size(), 0);

    for (int i = 0; i < 20; ++i)
    {
        history.record (loopOfLength (1 + i, 10 + i));
        EXPECT_EQ (history.size(), std::min (i + 1, LoopHistory::kCapacity));
        EXPECT_EQ (history.loopsAgo (1), loopOfLength (1 + i, 10 + i));
    }

    // Loops 0..3 are gone; 4 is the oldest kept.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ (history.loopsAgo (n), loopOfLength (20 - n + 1, 10 + 20 - n)) << n << " loops ago";
    for (int n : { 0, -1, 17 })
        EXPECT_EQ (history.loopsAgo (n), PlayedLoop {}) << n;
}

TEST (LoopHistory, APassEqualToTheNewestIsNotKeptAgain)
{
    const auto base = [] {
        auto loop = loopOfLength (12, 40);
        loop.ccValues[1].fill (PlayedLoop::kNoValue);
        for (size_t i = 0; i < 12; ++i)
            loop.ccValues[1][i] = (int) i * 9;
        return loop;
    }();
    struct Case
    {
        const char* name;
        std::function<void (PlayedLoop&)> change;
        bool kept;
    };
    const Case cases[] = {
        { "the same loop", [] (PlayedLoop&) {}, false },
        { "one note", [] (PlayedLoop& l) { l.notes[5] += 1; }, true },
        { "one gate", [] (PlayedLoop& l) { l.gates[11] = ! l.gates[11]; }, true },
        { "one step shorter", [] (PlayedLoop& l) { l.length = 11; l.notes[11] = 60; l.gates[11] = true; l.ccValues[1][11] = -1; }, true },
        { "one lane value", [] (PlayedLoop& l) { l.ccValues[1][0] = 127; }, true },
        { "a lane turned off", [] (PlayedLoop& l) { l.ccValues[1].fill (PlayedLoop::kNoValue); }, true },
        { "a lane turned on", [] (PlayedLoop& l) { l.ccValues[0] = l.ccValues[1]; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopHistory history;
        history.record (loopOfLength (5, 70));
        history.record (base);
        auto next = base;
        c.change (next);
        history.record (next);

        ASSERT_EQ (history.size(), c.kept ? 3 : 2);
        EXPECT_EQ (history.loopsAgo (1), next);
        EXPECT_EQ (history.loopsAgo (c.kept ? 2 : 1), base);

        // Only the newest counts: a loop heard before, with another between, is kept again.
        history.record (loopOfLength (5, 70));
        EXPECT_EQ (history.size(), c.kept ? 4 : 3);
        EXPECT_EQ (history.loopsAgo (1), loopOfLength (5, 70));
    }

    // A file's history that repeats a loop (one saved before) is read without the repeat.
    LoopHistory single;
    single.record (base);
    const auto entry = single.toVar()[0];
    LoopHistory read;
    read.fromVar ({ entry, entry, single.toVar()[0] });
    EXPECT_EQ (read.size(), 1);
    EXPECT_EQ (read.loopsAgo (1), base);
}

TEST (LoopHistory, EachWrapKeepsThePassTheWireCarried)
{
    for (const int length : { 1, 7, 16, 32 })
    {
        SCOPED_TRACE ("length " + std::to_string (length));
        EngineRig rig ((std::uint32_t) length);
        auto& voice = makeDrifting (rig, 0, length);
        StepByStep steps (rig);

        // Every pass a wrap ended, oldest first: what the wire carried, and the pattern as it stood
        // before the wrapping step (each of its steps evolved when it was reached).
        std::vector<HeardPass> heardPasses;
        std::vector<PlayedLoop> passes;
        std::vector<PlayedLoop> expected; // the passes less each equal to the one before it
        HeardPass pass ((size_t) length);
        PlayedLoop beforeWrap;
        int repeats = 0;

        steps.start();
        for (bool first = true;; first = false)
        {
            const int step = voice.currentStep;

            // Reaching step 0 keeps the pass just heard (the first one after the start began at
            // step 1; with one step, nothing was heard before the first step 0), unless it is the
            // same as the newest kept.
            if (step == 0 && ! first)
            {
                heardPasses.push_back (std::exchange (pass, HeardPass ((size_t) length)));
                expectHeard (beforeWrap, heardPasses.back());
                if (expected.empty() || expected.back() != beforeWrap)
                    expected.push_back (beforeWrap);
                else
                    ++repeats;

                const auto history = rig.engine->getLoopHistory (&voice);
                ASSERT_EQ (history.size(), std::min<size_t> (expected.size(), 16));
                EXPECT_EQ (history.front(), expected.back());

                if (expected.size() == 19)
                    break;
            }

            pass[(size_t) step] = steps.heard (1);
            if ((step + 1) % length == 0)
                beforeWrap = voice.currentLoop();
            steps.next();
        }

        // After 19 distinct loops the oldest three are gone.
        const auto history = rig.engine->getLoopHistory (&voice);
        ASSERT_EQ (history.size(), 16u);
        for (size_t n = 1; n <= 16; ++n)
            EXPECT_EQ (history[n - 1], expected[19 - n]) << n << " loops ago";

        // The loops differ: the voice drifted, and the comparison above could tell them apart.
        EXPECT_NE (history.front(), history.back());
        if (length == 1)
        {
            EXPECT_GT (repeats, 0) << "a one-step loop that drifts repeats itself now and then";
        }
    }
}

TEST (LoopHistory, ALoopHeldStillLeavesTheEarlierLoopsInTheHistory)
{
    EngineRig rig (21);
    auto& voice = makeDrifting (rig, 0, 8);
    voice.gateProbability = 0.8f;
    CcLane& lane = voice.ccLanes[0];
    rig.engine->setCcLaneEnabled (&voice, 0, true);
    ASSERT_TRUE (lane.enabled.load());
    StepByStep steps (rig);

    steps.start();
    while (rig.engine->getLoopHistory (&voice).size() < 16)
        steps.next();
    while (voice.currentStep != 7)
        steps.next();
    const auto drifted = rig.engine->getLoopHistory (&voice);

    // Held at lock 100 % and mutation 0 % (the lane follows the voice's lock) from the next pass
    // on: forty passes of one loop.
    voice.lock = 1.0f;
    voice.mutation = 0.0f;
    for (int i = 0; i < 40 * 8; ++i)
        steps.next();

    // The last pass that drifted is kept once, the loop it holds still; the fifteen before it
    // stay where they were.
    const auto held = rig.engine->getLoopHistory (&voice);
    ASSERT_EQ (held.size(), 16u);
    EXPECT_EQ (held[0], voice.currentLoop());
    EXPECT_TRUE (held[0].hasLane (0));
    for (size_t n = 1; n < 16; ++n)
        EXPECT_EQ (held[n], drifted[n - 1]) << n + 1 << " loops ago";
}

TEST (LoopHistory, ARestoreLeavesEveryOtherVoiceAsItWouldHavePlayed)
{
    constexpr int kLength = 16;
    EngineRig plain (9), restoring (9);
    StepByStep plainSteps (plain), restoringSteps (restoring);

    for (auto* rig : { &plain, &restoring })
    {
        for (int i = 1; i < 4; ++i)
            rig->engine->addVoice();
        for (int i = 0; i < 4; ++i)
            makeDrifting (*rig, i, kLength, i + 1).humanize = i == 0 ? 0.0f : 0.4f;
        // Voice 0 is not humanized: a restored rest of it draws no velocity where the plain run
        // draws one, or the other way round (the restore itself draws nothing either way).
    }

    auto& voice = *restoring.engine->getVoice (0);
    const auto bothSteps = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            plainSteps.next();
            restoringSteps.next();
        }
    };

    plainSteps.start();
    restoringSteps.start();
    bothSteps (5 * kLength + 5);

    // Loop 3 comes back from the next step on, and with lock 1 it stays.
    for (auto* rig : { &plain, &restoring })
    {
        rig->engine->getVoice (0)->lock = 1.0f;
        rig->engine->getVoice (0)->mutation = 0.0f;
    }
    const auto history = restoring.engine->getLoopHistory (&voice);
    ASSERT_GE (history.size(), 3u);
    const auto chosen = history[2];
    ASSERT_NE (chosen, voice.currentLoop()) << "the chosen loop should differ from the one playing";
    ASSERT_TRUE (restoring.engine->restoreLoop (&voice, chosen));
    EXPECT_EQ (voice.currentLoop(), chosen);

    // The rest of this pass, then a whole one: the chosen loop, step by step.
    for (int step = voice.currentStep + 1; step < 2 * kLength; ++step)
    {
        bothSteps (1);
        EXPECT_EQ (restoringSteps.heard (1), StepByStep::soundOf (chosen, step % kLength)) << "step " << step;
    }

    // From there it drifts again.
    for (auto* rig : { &plain, &restoring })
    {
        rig->engine->getVoice (0)->lock = 0.5f;
        rig->engine->getVoice (0)->mutation = 0.5f;
    }
    bothSteps (18 * kLength);
    EXPECT_NE (voice.currentLoop(), chosen);

    for (int channel = 2; channel <= 4; ++channel)
    {
        const auto expected = wireOf (plainSteps.getSent(), channel);
        EXPECT_GT (expected.size(), 300u);
        EXPECT_EQ (wireOf (restoringSteps.getSent(), channel), expected) << "channel " << channel;
    }
    EXPECT_NE (wireOf (restoringSteps.getSent(), 1), wireOf (plainSteps.getSent(), 1)) << "the restore changed nothing";
}

TEST (LoopHistory, ARestorePlaysFromTheVoicesNextStepAndCanBeUndone)
{
    enum class When
    {
        midLoop,
        lastStep,
        stopped,
        beforeRemoval
    };
    struct Case
    {
        const char* name;
        When when;
        int historyLength; // the length the kept loops were played at
        int stepsIntoPass; // steps of the current pass (16 long) played before the restore
    };
    const Case cases[] = {
        { "mid-loop", When::midLoop, 16, 6 },          { "at the last step", When::lastStep, 16, 16 },
        { "while stopped", When::stopped, 16, 9 },     { "right before removal", When::beforeRemoval, 16, 4 },
        { "of a shorter loop", When::midLoop, 7, 11 }, { "of a longer loop, at the last step", When::lastStep, 24, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (5);
        rig.engine->addVoice();
        makeDrifting (rig, 0, 16, 1);
        auto& voice = makeDrifting (rig, 1, c.historyLength, 2);
        StepByStep steps (rig);

        // Loops at the kept length, then the current pass at 16 steps up to the moment.
        steps.start();
        while (rig.engine->getLoopHistory (&voice).size() < 4)
            steps.next();
        voice.sequenceLength = 16;
        while (voice.currentStep != 0)
            steps.next();
        for (int i = 1; i < c.stepsIntoPass; ++i)
            steps.next();
        if (c.when == When::stopped)
            rig.engine->stop();

        voice.lock = 1.0f;
        voice.mutation = 0.0f;
        const auto before = rig.engine->getLoopHistory (&voice);
        const auto chosen = before[1];
        const auto replaced = voice.currentLoop();
        ASSERT_EQ (chosen.length, c.historyLength);
        ASSERT_TRUE (rig.engine->restoreLoop (&voice, chosen));

        // The replaced loop is the newest of the history; the pattern and length are the chosen.
        auto after = rig.engine->getLoopHistory (&voice);
        ASSERT_EQ (after.size(), before.size() + 1);
        EXPECT_EQ (after.front(), replaced);
        EXPECT_EQ (voice.sequenceLength, c.historyLength);
        EXPECT_EQ (voice.currentLoop(), chosen);

        if (c.when == When::beforeRemoval)
        {
            rig.engine->removeVoice (1);
            ASSERT_EQ (rig.engine->getNumVoices(), 1);
            int sounded = 0;
            for (int i = 0; i < 20; ++i)
            {
                steps.next();
                sounded += steps.heard (1) != kRest ? 1 : 0;
            }
            EXPECT_GT (sounded, 0) << "voice 0 plays on";
        }
        else
        {
            // Two passes of the chosen loop, from the voice's next step on (after a stop, from the
            // start's first step, step 1).
            int step = voice.currentStep;
            bool heardSince = false;
            int keptSince = 0;
            for (int i = 0; i < 2 * c.historyLength; ++i)
            {
                if (i == 0 && c.when == When::stopped)
                {
                    steps.start();
                    step = 0;
                }
                else
                {
                    steps.next();
                }
                step = (step + 1) % c.historyLength;
                keptSince += step == 0 && heardSince ? 1 : 0;
                heardSince = true;
                EXPECT_EQ (steps.heard (2), StepByStep::soundOf (chosen, step)) << "step " << step;
            }

            // The first wrap that ended a pass of it heard (not one right after a restore at the
            // last step, when nothing of it had been heard yet) kept the chosen loop, once: the
            // passes after it were the same.
            after = rig.engine->getLoopHistory (&voice);
            ASSERT_GT (keptSince, 0);
            ASSERT_EQ (after.size(), before.size() + 2);
            EXPECT_EQ (after[0], chosen);
            EXPECT_EQ (after[1], replaced);

            // The replaced loop can be had back in turn.
            ASSERT_TRUE (rig.engine->restoreLoop (&voice, after[1]));
            EXPECT_EQ (voice.currentLoop(), replaced);
        }

        rig.engine->stop();
        EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
    }
}

TEST (LoopHistory, AHistoryStaysWithItsVoice)
{
    EngineRig rig (3);
    rig.engine->addVoice();
    rig.engine->addVoice();
    for (int i = 0; i < 3; ++i)
        makeDrifting (rig, i, 4 + i, i + 1);
    StepByStep steps (rig);
    steps.start();
    for (int i = 0; i < 40; ++i)
        steps.next();

    auto& second = *rig.engine->getVoice (1);
    const auto kept = rig.engine->getLoopHistory (&second);
    ASSERT_EQ (kept.size(), 41u / 5u); // the start's step and 40 more, of five-step loops

    // Routing, mute, solo, tempo and Stop/Play keep it; playing on adds to it.
    rig.engine->setVoiceDevice (&second, "dev-b", "Device B");
    second.isMuted = true;
    second.isSolo = true;
    rig.engine->setTempo (90.0f);
    rig.engine->stop();
    EXPECT_EQ (rig.engine->getLoopHistory (&second), kept);
    steps.start();
    EXPECT_EQ (rig.engine->getLoopHistory (&second), kept);
    rig.playFor (5 * 60000.0 / 90.0 / 4.0 + 1.0);
    const auto more = rig.engine->getLoopHistory (&second);
    ASSERT_EQ (more.size(), kept.size() + 1); // its steps 1, 2, 3, 4, 0 and 1
    EXPECT_TRUE (std::equal (kept.begin(), kept.end(), more.begin() + 1));

    // A voice removed takes its history with it; the others keep theirs where they move.
    const auto third = rig.engine->getLoopHistory (rig.engine->getVoice (2));
    rig.engine->removeVoice (1);
    ASSERT_EQ (rig.engine->getNumVoices(), 2);
    EXPECT_EQ (rig.engine->getLoopHistory (rig.engine->getVoice (1)), third);
    EXPECT_TRUE (rig.engine->getLoopHistory (nullptr).empty());
    EXPECT_FALSE (rig.engine->restoreLoop (nullptr, kept.front()));
    EXPECT_FALSE (rig.engine->restoreLoop (rig.engine->getVoice (0), PlayedLoop {}));
}

TEST (LoopHistory, ARestoredLoopIsHeardAsPicturedThroughItsFirstWholePass)
{
    enum class When
    {
        midLoop,
        lastStep,
        stopped
    };
    struct Case
    {
        const char* name;
        When when;
        float lock, mutation; // while the restored loop plays
        int historyLength;    // the length the chosen loop was played at
        int stepsIntoPass;    // steps of the current pass (16 long) played before the restore
        bool lane;            // a lane on, whose values come back with the loop
    };
    const Case cases[] = {
        { "at the default lock, mid-loop", When::midLoop, 0.5f, 0.0f, 16, 6, false },
        { "at the default lock, at the last step", When::lastStep, 0.5f, 0.0f, 16, 16, false },
        { "of a loop as long, at the last step", When::lastStep, 0.5f, 0.5f, 16, 16, true },
        { "while stopped", When::stopped, 0.5f, 0.0f, 16, 9, false },
        { "at lock 0 with mutation", When::midLoop, 0.0f, 1.0f, 16, 3, false },
        { "of a shorter loop, with a lane", When::midLoop, 0.3f, 0.5f, 7, 11, true },
        { "of a longer loop, at the last step", When::lastStep, 0.5f, 0.5f, 24, 16, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same engine twice, one restoring: the other voice must not hear the difference.
        EngineRig plain (11), rig (11);
        StepByStep plainSteps (plain), steps (rig);
        for (auto* r : { &plain, &rig })
        {
            r->engine->addVoice();
            makeDrifting (*r, 0, 16, 1).humanize = 0.3f;
            makeDrifting (*r, 1, c.historyLength, 2);
            if (c.lane)
                r->engine->setCcLaneEnabled (r->engine->getVoice (1), 0, true);
        }
        auto& voice = *rig.engine->getVoice (1);
        const auto both = [&] (auto&& play) { play (plainSteps); play (steps); };

        both ([] (StepByStep& s) { s.start(); });
        while (rig.engine->getLoopHistory (&voice).size() < 4)
            both ([] (StepByStep& s) { s.next(); });
        for (auto* r : { &plain, &rig })
            r->engine->getVoice (1)->sequenceLength = 16;
        while (voice.currentStep != 0)
            both ([] (StepByStep& s) { s.next(); });
        for (int i = 1; i < c.stepsIntoPass; ++i)
            both ([] (StepByStep& s) { s.next(); });
        if (c.when == When::stopped)
            for (auto* r : { &plain, &rig })
                r->engine->stop();
        for (auto* r : { &plain, &rig })
        {
            r->engine->getVoice (1)->lock = c.lock;
            r->engine->getVoice (1)->mutation = c.mutation;
        }

        const auto chosen = rig.engine->getLoopHistory (&voice)[2];
        ASSERT_EQ (chosen.length, c.historyLength);
        ASSERT_EQ (chosen.hasLane (0), c.lane);
        ASSERT_TRUE (rig.engine->restoreLoop (&voice, chosen));

        // The rest of this pass (none after the last step or a stop), then a whole one: every
        // step as pictured, and the pattern still the chosen loop at its end.
        // (A start plays from step 1.)
        int step = c.when == When::stopped ? 0 : voice.currentStep.load();
        const int firstStep = (step + 1) % c.historyLength;
        const int rest = firstStep == 0 ? 0 : c.historyLength - firstStep;
        for (int i = 0; i < rest + c.historyLength; ++i)
        {
            if (i == 0 && c.when == When::stopped)
                both ([] (StepByStep& s) { s.start(); });
            else
                both ([] (StepByStep& s) { s.next(); });
            step = (step + 1) % c.historyLength;
            ASSERT_EQ (voice.currentStep.load(), step);
            EXPECT_EQ (steps.heard (2), StepByStep::soundOf (chosen, step)) << "step " << step;
        }
        EXPECT_EQ (voice.currentLoop(), chosen);

        // Lock and mutation resume at the next wrap: a pass later the loop has moved on.
        for (int i = 0; i < c.historyLength; ++i)
            both ([] (StepByStep& s) { s.next(); });
        EXPECT_NE (voice.currentLoop(), chosen);

        EXPECT_EQ (wireOf (steps.getSent(), 1), wireOf (plainSteps.getSent(), 1)) << "the other voice heard it";
    }
}

// In another direction a pass is the pattern length's worth of steps, not the wrap to step 1: a
// restored loop is held through the steps left of the pass it came back in and one whole pass
// more, each step heard as pictured in the voice's own order, and moves on after that.
TEST (LoopHistory, ARestoredLoopIsHeldForAWholePassInEveryDirection)
{
    for (const int direction : { VoiceRhythm::reverse, VoiceRhythm::pendulum, VoiceRhythm::random })
    {
        SCOPED_TRACE (direction);
        constexpr int kLength = 8;
        EngineRig rig (5);
        auto& voice = makeDrifting (rig, 0, kLength);
        voice.rhythm.direction = direction;
        StepByStep steps (rig);
        steps.start();
        while (rig.engine->getLoopHistory (&voice).size() < 3)
            steps.next();
        for (int i = 0; i < 3; ++i)
            steps.next(); // into the middle of a pass
        voice.lock = 0.0f;
        voice.mutation = 1.0f; // left alone, every step would be redrawn

        const auto chosen = rig.engine->getLoopHistory (&voice)[1];
        ASSERT_TRUE (rig.engine->restoreLoop (&voice, chosen));
        for (int i = 0; i < 2 * kLength; ++i)
        {
            steps.next();
            EXPECT_EQ (steps.heard (1), StepByStep::soundOf (chosen, voice.currentStep)) << "step " << i;
        }
        EXPECT_EQ (voice.currentLoop(), chosen);

        for (int i = 0; i < kLength; ++i)
            steps.next();
        EXPECT_NE (voice.currentLoop(), chosen) << "lock and mutation did not resume";
    }
}
