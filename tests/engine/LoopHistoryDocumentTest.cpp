// A voice's loop history in the configuration document: the 21st member "history", written only
// when the voice has played a loop, read back as a voice's pattern is (limited, converted).
#include "base/SafeJson.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

namespace
{
/** A loop of `notes.size()` steps with these notes, all gates open but those in `rests`. */
PlayedLoop loopOf (std::vector<int> notes, std::vector<int> rests = {})
{
    // The steps past `length` keep what a new PlayedLoop holds. The comparisons further down rely
    // on this, since a loaded loop has to equal one built here in its unused steps too.
    PlayedLoop loop;
    loop.length = (int) notes.size();
    for (size_t i = 0; i < notes.size(); ++i)
        loop.notes[i] = notes[i];
    for (int step : rests)
        loop.gates[(size_t) step] = false;
    return loop;
}

std::vector<PlayedLoop> historyOf (EngineRig& rig, int index)
{
    // The order is newest loop first, so index 0 is the last one recorded.
    return rig.engine->getLoopHistory (rig.engine->getVoice (index));
}

/** The engine after loading a document of one voice whose "history" member is `history`. */
std::vector<PlayedLoop> loadHistory (const juce::String& history)
{
    EngineRig rig;
    // `history` is pasted in as raw JSON text, so a case can pass a number, a string or null as
    // easily as an array.
    rig.engine->setState (juce::JSON::parse (R"({"voices": [{"midiChannel": 9, "history": )" + history + "}]}"));
    // Channel 9 marks a successful load. Without this check, a document that failed to parse would
    // leave an empty history and satisfy the cases that expect none.
    EXPECT_EQ (rig.engine->getVoice (0)->midiChannel, 9) << "the document did not load";
    return historyOf (rig, 0);
}
} // namespace

TEST (LoopHistoryDocument, HistoriesSurviveASaveAndALoad)
{
    // Three voices: one that played past a full history, one that played two loops, one none.
    EngineRig played (4);
    played.engine->addVoice();
    played.engine->addVoice();
    for (int i = 0; i < 3; ++i)
    {
        played.makeSteady (i);
        auto& voice = *played.engine->getVoice (i);
        voice.lock = 0.5f;
        voice.gateProbability = 0.5f;
        // Lengths 4, 11 and 18, so the histories compared below don't share one loop length.
        voice.sequenceLength = 4 + 7 * i;
        voice.division = 5;
    }
    // An inactive voice records nothing while the others play, which gives the case of a voice
    // without a history.
    played.engine->getVoice (2)->active = false;
    played.engine->start();
    // 80 steps of 62.5 ms, or twenty passes of voice 0's four steps. That is four more than the
    // sixteen kept, which leaves room for a pass that repeats the one before it and is not kept
    // again.
    played.playFor (20 * 4 * 62.5);
    played.engine->stop();
    // What voice 1 really played is replaced by two known loops, so the saved text can be compared
    // literally. The three-step loop is recorded first and therefore comes out second.
    played.engine->getVoice (1)->history.clear();
    played.engine->getVoice (1)->history.record (loopOf ({ 1, 2, 3 }, { 1 }));
    played.engine->getVoice (1)->history.record (loopOf ({ 127, 0, 64, 65, 66, 67, 68, 69, 70, 71, 72 }));
    ASSERT_EQ (historyOf (played, 0).size(), 16u);
    ASSERT_EQ (historyOf (played, 2).size(), 0u);

    const auto text = SafeJson::toText (played.engine->getState());
    // This rig gets no added voices and never plays, so the three voices and their loops can only
    // have come from the text.
    EngineRig loaded (5);
    loaded.engine->setState (SafeJson::parse (text));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (historyOf (loaded, i), historyOf (played, i)) << "voice " << i;
    EXPECT_EQ (historyOf (loaded, 1),
               (std::vector<PlayedLoop> { loopOf ({ 127, 0, 64, 65, 66, 67, 68, 69, 70, 71, 72 }),
                                          loopOf ({ 1, 2, 3 }, { 1 }) }));
    // Saving what was loaded must give the same text, which also covers the members this test
    // doesn't look at one by one.
    EXPECT_EQ (SafeJson::toText (loaded.engine->getState()), text);

    // Newest first, each loop its own steps only; a voice that played none has no member.
    const auto document = juce::JSON::parse (text);
    const auto& second = document["voices"][1];
    // Index 20 is the 21st member: the history comes after the twenty that a voice without one
    // has.
    EXPECT_EQ (second.getDynamicObject()->getProperties().getName (20).toString(), "history");
    EXPECT_EQ (juce::JSON::toString (second["history"], true),
               R"([{"length": 11, "sequence": [127, 0, 64, 65, 66, 67, 68, 69, 70, 71, 72], )"
               R"("gatePattern": [true, true, true, true, true, true, true, true, true, true, true]}, )"
               R"({"length": 3, "sequence": [1, 2, 3], "gatePattern": [true, false, true]}])");
    EXPECT_FALSE (document["voices"][2].getDynamicObject()->hasProperty ("history"));
    EXPECT_EQ (document["voices"][2].getDynamicObject()->getProperties().size(), 20);
}

TEST (LoopHistoryDocument, AFileWithoutHistoriesLoadsWithNone)
{
    // Written before there were histories: the fresh program's line, which it still writes.
    EngineRig fresh (8);
    const auto oldText = SafeJson::toText (fresh.engine->getState());
    EXPECT_FALSE (oldText.contains ("history"));

    EngineRig rig (8);
    rig.makeSteady (0);
    rig.engine->start();
    rig.playFor (8000.0); // two passes of 16 eighths
    rig.engine->stop();
    // Makes sure there is something to lose; otherwise the empty history after the load would
    // prove nothing.
    ASSERT_FALSE (historyOf (rig, 0).empty());

    // Loads over an engine that already has loops: a missing member must clear them, not leave
    // them standing.
    rig.engine->setState (SafeJson::parse (oldText));
    EXPECT_TRUE (historyOf (rig, 0).empty());
    EXPECT_EQ (SafeJson::toText (rig.engine->getState()), oldText);
}

TEST (LoopHistoryDocument, HostileHistoriesAreLimitedAndConverted)
{
    // `twenty` becomes {"length": 1} to {"length": 20}. The lengths all differ, so no loop is
    // dropped as a repeat and the limit of sixteen alone decides what stays.
    juce::StringArray twenty, longLoop;
    for (int i = 0; i < 20; ++i)
        twenty.add (R"({"length": )" + juce::String (i + 1) + "}");
    for (int i = 0; i < 40; ++i)
        longLoop.add (juce::String (i));

    // Lengths 1 to 16 in file order, with 60 as the note of a step the file doesn't give. Since
    // the file lists the newest first, lengths 17 to 20 are the oldest and are dropped.
    std::vector<PlayedLoop> firstSixteen;
    for (int i = 0; i < 16; ++i)
        firstSixteen.push_back (loopOf (std::vector<int> ((size_t) i + 1, 60)));

    std::vector<int> first32;
    for (int i = 0; i < 32; ++i)
        first32.push_back (i);

    // `expected` is in file order, newest first. In the lengths case eight entries give five
    // loops: 0 and -5 both become 1 and merge, 99 and 1e300 both become 32 and merge, "7" gives 7,
    // 3.9 gives 3, and true and null both end as 1. That last loop stays although it equals the
    // first, because only neighbours are compared. In the notes case -3 becomes 0, 200 and 1e99
    // become 127, 62.7 becomes 62, and the sixth note lies beyond length 5. A sequence that is a
    // string counts as missing.
    const struct
    {
        const char* name;
        juce::String history;
        std::vector<PlayedLoop> expected;
    } cases[] = {
        { "not an array", "5", {} },
        { "null", "null", {} },
        { "an object", R"({"length": 4})", {} },
        { "empty", "[]", {} },
        { "elements that are no objects are no loops; an empty object is 16 steps of 60",
          R"([5, "x", null, [1, 2], {}])",
          { loopOf (std::vector<int> (16, 60)) } },
        { "lengths limited to 1..32 and converted; a loop equal to the one after it is kept once",
          R"([{"length": 0}, {"length": -5}, {"length": 99}, {"length": 1e300}, {"length": "7"}, {"length": 3.9},)"
          R"( {"length": true}, {"length": null}])",
          { loopOf ({ 60 }), loopOf (std::vector<int> (32, 60)), loopOf (std::vector<int> (7, 60)),
            loopOf ({ 60, 60, 60 }), loopOf ({ 60 }) } },
        { "notes limited, converted, padded, and none beyond the length",
          R"([{"length": 5, "sequence": [-3, 200, "61", 62.7, 1e99, 99]}, {"length": 3, "sequence": [70]},)"
          R"( {"length": 2, "sequence": "70, 71"}])",
          { loopOf ({ 0, 127, 61, 62, 127 }), loopOf ({ 70, 60, 60 }), loopOf ({ 60, 60 }) } },
        { "gates converted and padded",
          R"([{"length": 5, "gatePattern": [false, 0, "no", 1, null]}, {"length": 3, "gatePattern": [false]}])",
          { loopOf ({ 60, 60, 60, 60, 60 }, { 0, 1, 2, 4 }), loopOf ({ 60, 60, 60 }, { 0 }) } },
        { "steps after the 32nd ignored",
          R"([{"length": 40, "sequence": [)" + longLoop.joinIntoString (", ") + "]}]",
          { loopOf (first32) } },
        { "loops after the 16th ignored", "[" + twenty.joinIntoString (", ") + "]", firstSixteen },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto loaded = loadHistory (c.history);
        EXPECT_EQ (loaded, c.expected);
    }

    // Whatever was read is written back as it is kept, and reads back the same.
    EngineRig rig;
    // 1e99 is limited to 127 and -1 to 0; the third note and all the gates are missing and are
    // filled in with 60 and open.
    rig.engine->setState (juce::JSON::parse (R"({"voices": [{"history": [{"length": 3, "sequence": [1e99, -1]}]}]})"));
    const auto text = SafeJson::toText (rig.engine->getState());
    EXPECT_TRUE (
        text.contains (R"("history": [{"length": 3, "sequence": [127, 0, 60], "gatePattern": [true, true, true]}])"))
        << text;
    EngineRig again;
    again.engine->setState (SafeJson::parse (text));
    // The values were already limited by the first load, so a second load and save must change
    // nothing.
    EXPECT_EQ (SafeJson::toText (again.engine->getState()), text);
}
