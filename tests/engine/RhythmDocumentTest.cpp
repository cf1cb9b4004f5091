// A voice's rhythm settings in the set-up: each member written only when not default, read back
// exactly, hostile values limited or refused (and said in the load box), nothing else lost.
#include "engine/RhythmDocument.h"
#include "engine/ConfigurationDocument.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

namespace
{
// These are the keys as they stand in a voice's JSON object. The list is kept by hand beside the
// case table below, so a new rhythm member has to be added to both or its presence and absence go
// unchecked.
const char* const kMembers[] = { "swing",        "gateMode",     "euclidHits", "euclidRotation", "ratchetProbability",
                                 "ratchetCount", "ratchetDecay", "direction" };

// Writes into a fresh, empty object, so its property count is exactly what write added. The var
// refers to the DynamicObject rather than holding a copy of it, which is how the members reach the
// returned value.
juce::var voiceObjectOf (const VoiceRhythm& rhythm)
{
    juce::var object (new juce::DynamicObject());
    RhythmDocument::write (rhythm, object);
    return object;
}
} // namespace

TEST (RhythmDocument, AStraightVoiceWritesNoneAndEachSettingWritesOnlyItsOwnMember)
{
    EXPECT_EQ (voiceObjectOf ({}).getDynamicObject()->getProperties().size(), 0);

    struct Case
    {
        const char* member;
        std::function<void (VoiceRhythm&)> set;
        juce::var written;
    };
    // The fractions are sums of powers of two (0.625 is 1/2 + 1/8), so a float widened to double
    // equals the expected literal. With 0.66f the comparison would fail, as 0.66 has no exact
    // float. The two modes are expected as names, not as their enum numbers.
    const Case cases[] = {
        { "swing", [] (VoiceRhythm& r) { r.swing = 0.625f; }, 0.625 },
        { "gateMode", [] (VoiceRhythm& r) { r.gateMode = VoiceRhythm::euclideanGate; }, "euclidean" },
        { "euclidHits", [] (VoiceRhythm& r) { r.euclidHits = 5; }, 5 },
        { "euclidRotation", [] (VoiceRhythm& r) { r.euclidRotation = 3; }, 3 },
        { "ratchetProbability", [] (VoiceRhythm& r) { r.ratchetProbability = 0.25f; }, 0.25 },
        { "ratchetCount", [] (VoiceRhythm& r) { r.ratchetCount = 4; }, 4 },
        { "ratchetDecay", [] (VoiceRhythm& r) { r.ratchetDecay = 0.125f; }, 0.125 },
        { "direction", [] (VoiceRhythm& r) { r.direction = VoiceRhythm::pendulum; }, "pendulum" },
    };

    for (const auto& c : cases)
    {
        // A fresh rhythm for each case keeps earlier settings from adding up, which the count of
        // one relies on.
        VoiceRhythm rhythm;
        c.set (rhythm);
        const auto object = voiceObjectOf (rhythm);
        EXPECT_EQ (object.getDynamicObject()->getProperties().size(), 1) << c.member;
        EXPECT_EQ (object[c.member], c.written) << c.member;

        VoiceRhythm read;
        // A pattern of 16 steps has room for 5 hits and a rotation of 3, so limiting to the length
        // can't change what is read.
        EXPECT_EQ (RhythmDocument::read (read, object, 16), 0);
        // Writing the result again shows that every other member still has its default, without
        // comparing them one by one.
        EXPECT_EQ (voiceObjectOf (read).getDynamicObject()->getProperties().size(), 1) << c.member;
        EXPECT_EQ (voiceObjectOf (read)[c.member], c.written) << c.member;
    }
}

TEST (RhythmDocument, EveryMemberRoundTripsThroughTheSetUpAndAStraightSetUpLoadsAsBefore)
{
    EngineRig saved;
    auto& voice = *saved.engine->getVoice (0);
    voice.sequenceLength = 12;
    voice.rhythm.swing = 0.66f;
    voice.rhythm.gateMode = VoiceRhythm::euclideanGate;
    voice.rhythm.euclidHits = 5;
    // The highest rotation a pattern of 12 allows, so a limit that is one too low would show here.
    voice.rhythm.euclidRotation = 11;
    voice.rhythm.ratchetProbability = 0.5f;
    voice.rhythm.ratchetCount = 3;
    voice.rhythm.ratchetDecay = 0.2f;
    voice.rhythm.direction = VoiceRhythm::random;
    const auto line = juce::JSON::toString (saved.engine->getState(), true);
    // The quotes around the name make it match as a whole key, not as part of a longer one.
    for (const auto* member : kMembers)
        EXPECT_TRUE (line.contains ("\"" + juce::String (member) + "\"")) << member;

    EngineRig loaded;
    loaded.engine->setState (juce::JSON::parse (line));
    const auto& back = loaded.engine->getVoice (0)->rhythm;
    EXPECT_FLOAT_EQ (back.swing, 0.66f);
    EXPECT_EQ (back.gateMode, VoiceRhythm::euclideanGate);
    EXPECT_EQ (back.euclidHits, 5);
    EXPECT_EQ (back.euclidRotation, 11);
    EXPECT_FLOAT_EQ (back.ratchetProbability, 0.5f);
    EXPECT_EQ (back.ratchetCount, 3);
    EXPECT_FLOAT_EQ (back.ratchetDecay, 0.2f);
    EXPECT_EQ (back.direction, VoiceRhythm::random);
    // Comparing the whole text also covers the state outside the rhythm, and shows that the floats
    // survive being printed and parsed.
    EXPECT_EQ (juce::JSON::toString (loaded.engine->getState(), true), line);

    // A file without the members (an older Zendrel's) loads straight, and saves without them.
    EngineRig older;
    older.engine->setState (juce::JSON::parse (R"({"voices": [{"sequenceLength": 8}]})"));
    const auto straight = juce::JSON::toString (older.engine->getState(), true);
    for (const auto* member : kMembers)
        EXPECT_FALSE (straight.contains ("\"" + juce::String (member) + "\"")) << member;
}

TEST (RhythmDocument, HostileValuesAreLimitedOrRefusedAndNothingElseIsLost)
{
    // The adjacent literals join into one JSON text. The first voice has values out of range or of
    // the wrong kind, the second has ones that depend on its shorter length of 5 or on exact
    // spelling.
    const auto document = juce::JSON::parse (
        R"({"voices": [{"sequenceLength": 8, "velocity": 77, "swing": 3, "euclidHits": 99, "euclidRotation": -4,)"
        R"( "ratchetProbability": "2", "ratchetCount": 1000, "ratchetDecay": -1, "gateMode": "sometimes",)"
        R"( "direction": 7},)"
        R"( {"sequenceLength": 5, "euclidHits": 3, "euclidRotation": 30, "swing": 0.1, "gateMode": "euclidean",)"
        R"( "direction": "REVERSE"}]})");

    EngineRig rig;
    rig.engine->setState (document);
    ASSERT_EQ (rig.engine->getNumVoices(), 2);
    const auto& first = *rig.engine->getVoice (0);
    EXPECT_EQ (first.velocity, 77);
    EXPECT_EQ (first.sequenceLength, 8);
    EXPECT_FLOAT_EQ (first.rhythm.swing, 0.75f);
    EXPECT_EQ (first.rhythm.euclidHits, 8); // within the pattern's length
    EXPECT_EQ (first.rhythm.euclidRotation, 0);
    // The text "2" is taken as the number 2 and then limited to 1, not refused.
    EXPECT_FLOAT_EQ (first.rhythm.ratchetProbability, 1.0f);
    EXPECT_EQ (first.rhythm.ratchetCount, 4);
    EXPECT_FLOAT_EQ (first.rhythm.ratchetDecay, 0.0f);
    EXPECT_EQ (first.rhythm.gateMode, VoiceRhythm::probabilityGate); // refused
    EXPECT_EQ (first.rhythm.direction, VoiceRhythm::forward); // refused

    const auto& second = *rig.engine->getVoice (1);
    // Limited to the last step, not wrapped: 30 in a pattern of 5 gives 4, where a remainder would
    // give 0.
    EXPECT_EQ (second.rhythm.euclidRotation, 4);
    EXPECT_FLOAT_EQ (second.rhythm.swing, 0.5f);
    EXPECT_EQ (second.rhythm.gateMode, VoiceRhythm::euclideanGate);
    EXPECT_EQ (second.rhythm.direction, VoiceRhythm::forward); // names are exact

    const auto report = ConfigurationDocument::describeLoad (document);
    // Counts "sometimes", 7 and "REVERSE". Numbers that were merely limited are not counted.
    EXPECT_EQ (report.rhythmRefused, 3);
    EXPECT_TRUE (report.getText().contains ("3 rhythm settings were refused")) << report.getText();
}

TEST (RhythmDocument, AShorterPatternKeepsHitsAndRotationWithinIt)
{
    VoiceParameters voice;
    voice.rhythm.euclidHits = 12;
    voice.rhythm.euclidRotation = 15;
    voice.rhythm.fitToLength (6);
    // Hits may equal the length, with every step hit, but the rotation stops one below it: 12 and
    // 15 become 6 and 5.
    EXPECT_EQ (voice.rhythm.euclidHits, 6);
    EXPECT_EQ (voice.rhythm.euclidRotation, 5);

    // A restored loop's length does the same; nothing else of the voice moves.
    voice.division = 5;
    voice.midiChannel = 9;
    PlayedLoop loop;
    loop.length = 4;
    voice.restoreLoop (loop);
    // The loop's 4 steps now limit the 6 and 5 left by the first fit, giving 4 and 3.
    EXPECT_EQ (voice.rhythm.euclidHits, 4);
    EXPECT_EQ (voice.rhythm.euclidRotation, 3);
    EXPECT_EQ (voice.division, 5);
    EXPECT_EQ (voice.midiChannel, 9);
}
