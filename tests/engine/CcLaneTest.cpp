/*
 * Tests the controller lanes of a voice: one value per pattern step, sent as a MIDI controller
 * message just ahead of the step's note-on. The first tests work on a CcLane or VoiceParameters
 * alone and call evolveStep with a seeded RandomSource. Those on playback set up an EngineRig with
 * a steady voice, let it play, and read what its devices were sent. The rest follow the same
 * values into the capture and its MIDI file, the loop history, the saved state and a loaded
 * configuration.
 */
#include "capture/CaptureMidiFile.h"
#include "capture/CaptureRecorder.h"
#include "engine/ConfigurationDocument.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Keeps the order of sending, which the capture test relies on when it compares lists value by
// value.
std::vector<RecordingMidiDevices::Sent> controllers (const EngineRig& rig)
{
    std::vector<RecordingMidiDevices::Sent> result;
    for (const auto& s : rig.devices.getSent())
        if (s.message.isController())
            result.push_back (s);
    return result;
}

/** Voice 0 of `rig` steady (note 60 + step, lock 1) with lane 0 on `controller` holding `values`
    (repeated over the 32 steps). */
void laneOnSteadyVoice (EngineRig& rig, int controller, std::vector<int> values)
{
    // The lane is enabled first and its controller and values are written afterwards, so these are
    // what it holds when play begins.
    rig.makeSteady (0);
    auto& lane = rig.engine->getVoice (0)->ccLanes[0];
    rig.engine->setCcLaneEnabled (rig.engine->getVoice (0), 0, true);
    lane.controller = controller;
    // The list must not be empty, as its size is the divisor. With six values, step 6 takes the
    // first again and step 31 the second.
    for (int i = 0; i < kPatternSteps; ++i)
        lane.values[(size_t) i] = values[(size_t) i % values.size()];
}
} // namespace

TEST (CcLane, OnlyControllersThatChangeNoBankOrParameterMayCarryALane)
{
    // In MIDI, 0 and 32 select a bank, 6 and 38 enter data, 98 to 101 choose a parameter, and 120
    // to 127 are channel mode messages. A lane on one of these would change more than a single
    // controller.
    for (int c : { 0, 32, 6, 38, 98, 99, 100, 101, 120, 127, -1 })
        EXPECT_FALSE (CcLane::isAllowedController (c)) << c;
    // Mostly the direct neighbours of the refused numbers, such as 31 and 33 or 97 and 102, so
    // that a range check off by one is caught.
    for (int c : { 1, 7, 10, 31, 33, 37, 39, 74, 97, 102, 119 })
        EXPECT_TRUE (CcLane::isAllowedController (c)) << c;
}

TEST (CcLane, ValuesStayInTheRangeHoweverTheyDrift)
{
    // One generator draws the cases and the other drives the lane. Both have fixed seeds, so a
    // failing run can be repeated by its number.
    std::mt19937 cases (3);
    RandomSource random (9);

    for (int run = 0; run < 300; ++run)
    {
        CcLane lane;
        lane.minValue = std::uniform_int_distribution<int> (0, 127) (cases);
        lane.maxValue = std::uniform_int_distribution<int> (0, 127) (cases); // either way round
        const float lock = std::uniform_real_distribution<float> (0.0f, 1.0f) (cases);
        const float mutation = std::uniform_real_distribution<float> (0.0f, 1.0f) (cases);
        lane.regenerate (random);

        // Values evolve in place and each pass starts from the last one's result, so a small step
        // past the edge would add up over twenty passes and show.
        for (int pass = 0; pass < 20; ++pass)
            for (int step = 0; step < kPatternSteps; ++step)
                lane.evolveStep (step, lock, mutation, random);

        for (const auto& value : lane.values)
        {
            // Compared with low() and high() because minValue may be the larger of the two.
            ASSERT_GE (value.load(), lane.low()) << "run " << run;
            ASSERT_LE (value.load(), lane.high()) << "run " << run;
        }
    }
}

TEST (CcLane, LockKeepsEveryValueAndMutationMovesThemByAtMostItsStep)
{
    RandomSource random (4);
    CcLane lane;
    lane.minValue = 20;
    lane.maxValue = 100;
    lane.regenerate (random);
    // The range of 80 between 20 and 100 gives a largest step of 5, which bounds the moves checked
    // further down.
    const int reach = CcLane::nudgeStep (20, 100);
    ASSERT_EQ (reach, 5);

    std::array<int, kPatternSteps> before {};
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = lane.values[i];

    // Full lock with no mutation is the one setting here that must leave every value exactly as it
    // was, however often the steps evolve.
    for (int pass = 0; pass < 10; ++pass)
        for (int step = 0; step < kPatternSteps; ++step)
            lane.evolveStep (step, 1.0f, 0.0f, random);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (lane.values[i].load(), before[i]);

    // Without this flag, a lane that never moved would also satisfy the limit on the size of a
    // move.
    bool anyMoved = false;
    for (int pass = 0; pass < 10; ++pass)
        for (int step = 0; step < kPatternSteps; ++step)
        {
            // Read before evolveStep, which overwrites the value. The limit applies to a single
            // call; over several passes a value may wander further than 5.
            const int old = lane.values[(size_t) step];
            lane.evolveStep (step, 1.0f, 1.0f, random);
            const int now = lane.values[(size_t) step];
            EXPECT_LE (std::abs (now - old), reach);
            anyMoved = anyMoved || now != old;
        }
    EXPECT_TRUE (anyMoved);
}

TEST (CcLane, ALaneFollowsTheVoicesLockUnlessItHasItsOwn)
{
    RandomSource random (8);
    VoiceParameters voice;
    voice.lock = 0.0f; // every note drawn anew
    auto& lane = voice.ccLanes[0];
    lane.enabled = true;
    lane.regenerate (random);

    auto valuesOf = [&lane]
    {
        std::array<int, kPatternSteps> v {};
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = lane.values[i];
        return v;
    };

    const auto first = valuesOf();
    // Only the voice is told to evolve; it takes its lanes along with the notes.
    for (int step = 0; step < kPatternSteps; ++step)
        voice.evolveStep (step, random);
    EXPECT_NE (valuesOf(), first); // the voice's lock of 0 redraws them

    // The voice's own lock is still 0, so a lane that went on following it would be redrawn.
    // Staying the same shows that the lane's lock of 1 is used instead.
    lane.followsVoiceLock = false;
    lane.lock = 1.0f;
    const auto kept = valuesOf();
    for (int step = 0; step < kPatternSteps; ++step)
        voice.evolveStep (step, random);
    EXPECT_EQ (valuesOf(), kept);
}

TEST (CcLane, AValueLeavesOnlyOnChangeAndAlwaysJustBeforeItsNoteOn)
{
    EngineRig rig;
    laneOnSteadyVoice (rig, 74, { 10, 10, 10, 20, 20, 30 });
    auto& voice = *rig.engine->getVoice (0);
    // With two lanes on, one step can send two controllers before its note-on, which is why the
    // search below skips over further controller messages.
    voice.ccLanes[1].enabled = true; // a second lane, on another controller, holding still
    voice.ccLanes[1].controller = 71;
    for (auto& v : voice.ccLanes[1].values)
        v = 99;

    rig.engine->start();
    rig.playFor (8000.0);

    const auto& sent = rig.devices.getSent();
    int noteOns = 0;
    // The last value sent on each controller, kept apart so that one lane's value is not taken for
    // a repeat of the other's.
    std::map<int, int> lastValue;
    int lane0Sends = 0, lane1Sends = 0;

    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto& m = sent[i].message;
        if (m.isNoteOn())
            ++noteOns;
        if (! m.isController())
            continue;

        // The next message that is no controller is this step's note-on, at the same time.
        size_t next = i + 1;
        while (next < sent.size() && sent[next].message.isController())
            ++next;
        // Play could only end on a controller if its note-on had been left out, so running off the
        // list is a failure.
        ASSERT_LT (next, sent.size());
        EXPECT_TRUE (sent[next].message.isNoteOn());
        EXPECT_DOUBLE_EQ (sent[next].timeMs, sent[i].timeMs);

        const int controller = m.getControllerNumber(), value = m.getControllerValue();
        // The -1 stands for nothing sent yet. No controller value can equal it, so the first send
        // of each lane passes.
        EXPECT_NE (lastValue.count (controller) ? lastValue[controller] : -1, value) << "a repeat";
        lastValue[controller] = value;
        (controller == 74 ? lane0Sends : lane1Sends)++;
    }

    // Makes sure that enough was played for the counts below to cover more than one pass of the
    // pattern.
    ASSERT_GT (noteOns, 30);
    EXPECT_EQ (lane1Sends, 1); // 99 once, then never again
    // Steps 0..15 play 10 10 10 20 20 30 10 10 10 20 20 30 10 10 10 20: 8 changes a pass, and the
    // wrap from 20 to 10 is one more.
    EXPECT_GE (lane0Sends, 8 * (noteOns / 16));
    // The division drops an unfinished pass: 40 note-ons make 2 whole passes, so from 16 to 24
    // sends are accepted.
    EXPECT_LE (lane0Sends, 8 * (noteOns / 16 + 1));
}

TEST (CcLane, AMutedOrRestingStepSendsNothing)
{
    // The two ways a step can stay silent: the whole voice muted, or every gate off. The values 1,
    // 2, 3, 4 change at each step, so a lane that sent without a note would be noticed at once.
    for (const bool muted : { true, false })
    {
        SCOPED_TRACE (muted ? "muted" : "resting");
        EngineRig rig;
        laneOnSteadyVoice (rig, 74, { 1, 2, 3, 4 });
        auto& voice = *rig.engine->getVoice (0);
        if (muted)
            voice.isMuted = true;
        else
            for (auto& gate : voice.gatePattern)
                gate = false;

        rig.engine->start();
        rig.playFor (3000.0);
        EXPECT_TRUE (controllers (rig).empty());
    }
}

TEST (CcLane, TheCaptureKeepsTheValuesAndTheMidiFileHasThemInTheVoicesTrack)
{
    EngineRig rig;
    CaptureRecorder recorder { rig.clock };
    // Attached before the start so that the first value is captured too; the lists compared below
    // must have the same length.
    rig.engine->setCaptureRecorder (&recorder);
    laneOnSteadyVoice (rig, 74, { 5, 50, 100 });
    rig.engine->start();
    rig.playFor (3000.0);
    rig.engine->stop();

    const auto snapshot = recorder.takeSnapshot();
    // The recorder is declared after the rig and so is destroyed before it. Detaching it keeps the
    // engine from holding a pointer to a recorder that is gone.
    rig.engine->setCaptureRecorder (nullptr);
    std::vector<int> captured;
    // A controller record has its value in the velocity field.
    for (const auto& r : snapshot.records)
        if (r.isController())
            captured.push_back (r.velocity);
    std::vector<int> sent;
    for (const auto& s : controllers (rig))
        sent.push_back (s.message.getControllerValue());
    // Two empty lists would be equal, so the comparison counts only if something was sent.
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (captured, sent);

    // The callback answers with the same device name whatever it is asked, as this test looks only
    // at how events are spread over tracks.
    const auto file = CaptureMidiFile::build (snapshot, [] (int, std::uint32_t) { return juce::String ("dev-a"); });
    int tracksWithControllers = 0;
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        std::vector<int> values;
        bool hasNotes = false;
        for (int e = 0; e < track.getNumEvents(); ++e)
        {
            const auto& m = track.getEventPointer (e)->message;
            if (m.isController() && m.getControllerNumber() == 74)
            {
                values.push_back (m.getControllerValue());
                // The note-on it came with follows it in the same track.
                ASSERT_LT (e + 1, track.getNumEvents());
                EXPECT_TRUE (track.getEventPointer (e + 1)->message.isNoteOn());
            }
            hasNotes = hasNotes || m.isNoteOn();
        }
        if (! values.empty())
        {
            ++tracksWithControllers;
            EXPECT_TRUE (hasNotes);
            EXPECT_EQ (values, sent);
        }
    }
    // The checks above run only for tracks that have the controller. Exactly one such track means
    // they did run, and that the values were not split or copied.
    EXPECT_EQ (tracksWithControllers, 1);
}

TEST (CcLane, ARestoreBringsBackTheLaneWithTheNotes)
{
    EngineRig rig;
    laneOnSteadyVoice (rig, 74, { 7, 8, 9 });
    auto& voice = *rig.engine->getVoice (0);
    rig.engine->start();
    rig.playFor (6000.0); // a few wraps: loops with the lane's values
    rig.engine->stop();

    const auto loops = rig.engine->getLoopHistory (&voice);
    ASSERT_FALSE (loops.empty());
    ASSERT_TRUE (loops[0].hasLane (0));
    EXPECT_FALSE (loops[0].hasLane (1));
    // Step 4 takes entry 4 % 3 = 1 of the values 7, 8, 9, which is 8.
    EXPECT_EQ (loops[0].ccValues[0][4], 8);

    // 120 is in none of the loops, so a restored step can be told from an untouched one.
    for (auto& v : voice.ccLanes[0].values)
        v = 120;
    ASSERT_TRUE (rig.engine->restoreLoop (&voice, loops[0]));
    EXPECT_EQ (voice.ccLanes[0].values[4].load(), 8);
    // The index equals the loop's length and is therefore the first step after it, so the loop
    // must be shorter than the lane's 32 steps.
    EXPECT_EQ (voice.ccLanes[0].values[(size_t) loops[0].length].load(), 120); // beyond the loop: kept

    // The history's saved form keeps the values; one saved before lanes restores the notes only.
    LoopHistory saved;
    // The array belongs to the temporary that toVar returns, which lives until the end of this
    // statement. Keeping the pointer for a later line would leave it dangling.
    saved.fromVar (*voice.history.toVar().getArray());
    EXPECT_EQ (saved.loopsAgo (2), voice.history.loopsAgo (2));

    auto old = juce::JSON::parse (R"([{"length": 4, "sequence": [61, 62, 63, 64], "gatePattern": [true, true, true, true]}])");
    LoopHistory older;
    older.fromVar (*old.getArray());
    ASSERT_FALSE (older.loopsAgo (1).hasLane (0));
    ASSERT_TRUE (rig.engine->restoreLoop (&voice, older.loopsAgo (1)));
    EXPECT_EQ (voice.sequence[0].load(), 61);
    // Step 0 still has the 7 from the first restore. A loop without lane values must neither clear
    // the lane nor bring back the 120.
    EXPECT_EQ (voice.ccLanes[0].values[0].load(), 7); // the lane as it was
}

TEST (CcLane, LanesAreSavedOnlyWhenOnAndLoadBackSoundingTheSame)
{
    EngineRig rig;
    auto& voice = *rig.engine->getVoice (0);
    // With both lanes off the property is left out altogether, not written as an empty array.
    EXPECT_FALSE (voice.toVar().getDynamicObject()->hasProperty ("ccLanes"));

    // The second lane is switched on and the first left off, so that saving only the lanes in use
    // shows as a change of position on loading.
    rig.engine->setCcLaneEnabled (&voice, 1, true);
    voice.ccLanes[1].controller = 11;
    voice.ccLanes[1].minValue = 30;
    voice.ccLanes[1].maxValue = 90;
    voice.ccLanes[1].followsVoiceLock = false;
    voice.ccLanes[1].lock = 0.25f;
    // The values run from 30 to 61, inside the lane's range of 30 to 90, so clamping on load
    // cannot alter them.
    for (int i = 0; i < kPatternSteps; ++i)
        voice.ccLanes[1].values[(size_t) i] = 30 + i;

    const auto text = juce::JSON::toString (rig.engine->getState(), true);
    // A separate rig, so that whatever is found in it came from the text and not from the voice
    // set up above.
    EngineRig other (3);
    other.engine->setState (juce::JSON::parse (text));
    const auto& loaded = other.engine->getVoice (0)->ccLanes;
    EXPECT_TRUE (loaded[0].enabled.load()); // the first lane on in the file is the first lane
    EXPECT_FALSE (loaded[1].enabled.load());
    EXPECT_EQ (loaded[0].controller.load(), 11);
    EXPECT_EQ (loaded[0].low(), 30);
    EXPECT_EQ (loaded[0].high(), 90);
    EXPECT_FALSE (loaded[0].followsVoiceLock.load());
    EXPECT_FLOAT_EQ (loaded[0].lock.load(), 0.25f);
    for (int i = 0; i < kPatternSteps; ++i)
        EXPECT_EQ (loaded[0].values[(size_t) i].load(), 30 + i);
}

TEST (CcLane, HostileLanesInAFileAreClampedOrRefusedAndTheBoxSaysSo)
{
    // One 0 followed by 99999 times 200: far more values than steps, and nearly all above 127.
    juce::String many = "[0";
    for (int i = 1; i < 100000; ++i)
        many << ", 200";
    many << "]";

    // The lanes are raw JSON, placed as they are after "ccLanes", and text is what the outcome
    // adds to its success message. The check may be left empty when the number of lanes on says
    // enough.
    struct Case
    {
        const char* what;
        juce::String lanes;
        int lanesOn;
        juce::String text;
        std::function<void (const VoiceParameters&)> check;
    };

    // Lanes beyond the limit and lanes refused are counted in separate messages. Of five lanes the
    // first two are kept, hence controller 2 in the second. In the refused case all nine entries
    // count, including the string "74", the fraction 74.5, the entry with no controller and the
    // bare number 12. Clamped numbers are not reported.
    const Case cases[] = {
        { "five lanes", R"([{"controller": 1}, {"controller": 2}, {"controller": 3}, {"controller": 4}, {"controller": 5}])",
          2, "\n3 CC lanes beyond 2 in a voice left out.",
          [] (const VoiceParameters& v) { EXPECT_EQ (v.ccLanes[1].controller.load(), 2); } },
        { "forbidden and wrong controllers",
          R"([{"controller": 0}, {"controller": 32}, {"controller": 6}, {"controller": 120}, {"controller": "74"},
              {"controller": 74.5}, {"min": 3}, 12, {"controller": 99}])",
          0, "\n9 CC lanes were refused: a lane's controller is 1 to 119, but not 6, 32, 38 or 98 to 101.", {} },
        { "numbers out of range and 10^5 values",
          R"([{"controller": 7, "min": -40, "max": 300, "lock": 9, "values": )" + many + "}]", 1, "",
          [] (const VoiceParameters& v)
          {
              // The range is clamped first from -40 to 300 down to 0 to 127, and the lock from 9
              // to 1. The values then fit that range: 0 stays and 200 becomes 127, up to the last
              // step, 31.
              EXPECT_EQ (v.ccLanes[0].low(), 0);
              EXPECT_EQ (v.ccLanes[0].high(), 127);
              EXPECT_FLOAT_EQ (v.ccLanes[0].lock.load(), 1.0f);
              EXPECT_EQ (v.ccLanes[0].values[0].load(), 0);
              EXPECT_EQ (v.ccLanes[0].values[31].load(), 127);
          } },
        { "values outside the range and too few", R"([{"controller": 7, "min": 40, "max": 50, "values": [0, 45, 99]}])",
          1, "",
          [] (const VoiceParameters& v)
          {
              // Here the lane's own range of 40 to 50 is the limit: 0 rises to 40, 45 stays and 99
              // falls to 50. Step 3, for which the file has no value, also ends up at 40.
              EXPECT_EQ (v.ccLanes[0].values[0].load(), 40);
              EXPECT_EQ (v.ccLanes[0].values[1].load(), 45);
              EXPECT_EQ (v.ccLanes[0].values[2].load(), 50);
              EXPECT_EQ (v.ccLanes[0].values[3].load(), 40);
          } },
        { "not an array", R"({"controller": 7})", 0, "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The velocity of 77 stands beside the lanes so that the test can tell whether a bad lane
        // costs the voice its other settings.
        const auto text = R"({"voices": [{"velocity": 77, "ccLanes": )" + c.lanes + "}]}";
        EngineRig rig;
        // The length is in bytes of UTF-8, matching the pointer, and text has to live until the
        // call returns. Each case gets a fresh rig, so no lane is left on from the one before.
        const auto outcome = ConfigurationFile::loadData (*rig.engine, text.toRawUTF8(), text.getNumBytesAsUTF8());
        // Even the worst of these lanes must not make the load fail; what was left out is told
        // only in the text.
        ASSERT_EQ (outcome.kind, ConfigurationOutcome::Kind::loaded);
        EXPECT_EQ (outcome.getText(), "Configuration loaded successfully." + c.text);

        const auto& voice = *rig.engine->getVoice (0);
        EXPECT_EQ ((int) voice.ccLanes[0].enabled + (int) voice.ccLanes[1].enabled, c.lanesOn);
        EXPECT_EQ (voice.velocity.load(), 77); // nothing else lost
        // Calling an empty std::function throws, so cases without a check are skipped.
        if (c.check)
            c.check (voice);
    }
}
