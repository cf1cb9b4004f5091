/*
 * Pins down the JSON that a sequencer engine saves and what loading such a document does to
 * missing, mistyped and out-of-range values. Saved states are compared as one-line text, so key
 * order and number format count as well as the values. The loading rules run as a table: each case
 * takes a fresh rig, notes its state, loads the document and hands both engine and old state to
 * its check. Clock outputs listed twice are tested one level lower, on the changes read from the
 * document, with no engine involved.
 */
#include "engine/ConfigurationDocument.h"
#include "tests/support/EngineRig.h"
#include "tests/support/VoicePatterns.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The saved state on a single line, so that two states can be compared as plain strings.
juce::String textOf (const SequencerEngine& engine)
{
    return juce::JSON::toString (engine.getState(), true);
}

/** `head`, then the note 60 up to 32 notes. */
std::vector<int> paddedNotes (std::vector<int> head = {})
{
    // resize fills only the slots it adds and leaves the head as it is: { 1, 2, 3, 4, 5 } is
    // followed by 27 notes of 60. A head longer than 32 would be cut.
    head.resize (32, 60);
    return head;
}

/** "[0, 1, ..., count - 1]" */
juce::String countingArray (int count)
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add (juce::String (i));
    return "[" + items.joinIntoString (", ") + "]";
}
} // namespace

//==============================================================================================
TEST (ConfigurationDocument, FreshEngineIsOneLineInFileOrder)
{
    EngineRig rig;
    const auto& voice = *rig.engine->getVoice (0);

    juce::StringArray notes;
    for (int note : notesOf (voice))
    {
        // The notes are read back from the voice, not fixed here; only their range is checked. It
        // matches octaves 3 to 5 in the text below: 3 * 12 = 36 up to 5 * 12 + 11 = 71.
        EXPECT_GE (note, 36);
        EXPECT_LE (note, 71);
        notes.add (juce::String (note));
    }

    juce::StringArray gates;
    // All 32 gates are written although the sequence length is 16: the length does not shorten the
    // saved patterns.
    for (int i = 0; i < 32; ++i)
        gates.add ("true");

    // The comparison is on text, so moving a key, or writing 120 for 120.0, fails the test even
    // though the JSON would mean the same.
    const juce::String expected =
        R"({"version": "1.1", "globalParameters": {"tempo": 120.0, "syncOffsetMs": 0.0}, )"
        R"("voices": [{"midiDeviceID": "", "midiDeviceName": "", "midiChannel": 1, "active": true, )"
        R"("lockToGlobalTempo": true, "division": 3, "sequenceLength": 16, "scale": 0, "rootNote": 0, )"
        R"("octaveMin": 3, "octaveMax": 5, "lock": 0.5, "mutation": 0.0, "gateProbability": 1.0, )"
        R"("velocity": 100, "humanize": 0.0, "isMuted": false, "isSolo": false, )"
        R"("sequence": [)" + notes.joinIntoString (", ") + R"(], "gatePattern": [)"
        + gates.joinIntoString (", ") + "]}]}";

    EXPECT_EQ (textOf (*rig.engine), expected);
}

TEST (ConfigurationDocument, SinglePrecisionRealsAreWrittenWidened)
{
    EngineRig rig;
    rig.engine->getVoice (0)->lock = 0.7f;
    const auto text = textOf (*rig.engine);

    // 0.7f widened to double, with the writer's 15 decimals; never the 0.7 that was typed.
    EXPECT_TRUE (text.contains (R"("lock": 0.699999988079071,)")) << text;

    // The way back: the 15 decimals must narrow to exactly 0.7f again, hence the exact comparison.
    // A fresh voice has a lock of 0.5, so the value can only have come from the document.
    EngineRig other (7);
    other.engine->setState (juce::JSON::parse (text));
    EXPECT_EQ (other.engine->getVoice (0)->lock.load(), 0.7f);
}

//==============================================================================================
TEST (ConfigurationDocument, LoadRules)
{
    // Each check gets the engine after loading the document, and the state it had before.
    using Check = std::function<void (SequencerEngine&, const juce::var& before)>;
    // One loading rule: the document to load and the check that runs on the engine afterwards. The
    // name goes into the failure trace.
    struct Case
    {
        const char* name;
        juce::String document;
        Check check;
    };

    // The return type has to be spelled out: without it the lambda would return a VoiceParameters
    // by value instead of a reference to the engine's own voice.
    auto first = [] (SequencerEngine& e) -> VoiceParameters& { return *e.getVoice (0); };
    auto voicesText = [] (const juce::var& state) { return juce::JSON::toString (state["voices"], true); };

    // The channels run 1 to 16 and then 1 to 4 again, so the check can tell which voices were
    // kept: had the last 16 been taken, the first voice would be on channel 5.
    juce::StringArray twentyVoices;
    for (int i = 0; i < 20; ++i)
        twentyVoices.add (R"({"midiChannel": )" + juce::String (i % 16 + 1) + "}");

    const Case cases[] = {
        { "missing active and channel: inactive on channel 1, division kept", R"({"voices": [{}]})",
          [&] (SequencerEngine& e, const juce::var&)
          {
              // A missing "active" reads as false, whereas a missing division keeps the fresh
              // voice's 3.
              EXPECT_FALSE (first (e).active);
              EXPECT_EQ (first (e).midiChannel, 1);
              EXPECT_EQ (first (e).division, 3);
          } },
        { "null counts as present; a null sequence is no array",
          R"({"voices": [{"division": null, "isMuted": null, "sequence": null}]})",
          [&] (SequencerEngine& e, const juce::var&)
          {
              // A null is converted like a value, so the division becomes 0 and not the 3 that a
              // missing key leaves.
              EXPECT_EQ (first (e).division, 0);
              EXPECT_FALSE (first (e).isMuted);
              EXPECT_EQ (notesOf (first (e)), paddedNotes());
          } },
        { "an element that is no object is an active default voice", R"({"voices": [5]})",
          [&] (SequencerEngine& e, const juce::var&)
          {
              // Unlike the empty object above, which loads as inactive, the number 5 gives an
              // active voice.
              EXPECT_TRUE (first (e).active);
              EXPECT_EQ (first (e).midiChannel, 1);
              EXPECT_EQ (notesOf (first (e)), paddedNotes());
              EXPECT_EQ (gatesOf (first (e)), std::vector<bool> (32, true));
          } },
        { "channel 0, 17, 3.7 and \"12\"",
          R"({"voices": [{"midiChannel": 0}, {"midiChannel": 17}, {"midiChannel": 3.7}, {"midiChannel": "12"}]})",
          [] (SequencerEngine& e, const juce::var&)
          {
              EXPECT_EQ (e.getVoice (0)->midiChannel, 1);
              EXPECT_EQ (e.getVoice (1)->midiChannel, 16);
              // The fraction is cut off, not rounded: 3.7 gives 3. A number held in a string is
              // converted too.
              EXPECT_EQ (e.getVoice (2)->midiChannel, 3);
              EXPECT_EQ (e.getVoice (3)->midiChannel, 12);
          } },
        { "length 0 gives 1", R"({"voices": [{"sequenceLength": 0}]})",
          [&] (SequencerEngine& e, const juce::var&) { EXPECT_EQ (first (e).sequenceLength, 1); } },
        { "octaves 7 and 2 are exchanged; 12 is limited before the comparison",
          R"({"voices": [{"octaveMin": 7, "octaveMax": 2}, {"octaveMin": 12}]})",
          [] (SequencerEngine& e, const juce::var&)
          {
              EXPECT_EQ (e.getVoice (0)->octaveMin, 2);
              EXPECT_EQ (e.getVoice (0)->octaveMax, 7);
              // Only the minimum is given: 12 comes down to 8, which is above the maximum of 5 the
              // voice already has, so the two change places and give 5 and 8.
              EXPECT_EQ (e.getVoice (1)->octaveMin, 5);
              EXPECT_EQ (e.getVoice (1)->octaveMax, 8);
          } },
        { "reals are limited to 0..1", R"({"voices": [{"lock": 2, "mutation": -1, "humanize": "0.25"}]})",
          [&] (SequencerEngine& e, const juce::var&)
          {
              EXPECT_EQ (first (e).lock.load(), 1.0f);
              EXPECT_EQ (first (e).mutation.load(), 0.0f);
              // 0.25 has an exact binary form, so the comparison needs no tolerance.
              EXPECT_EQ (first (e).humanize.load(), 0.25f);
          } },
        { "sequences of 40 and 5 notes, and notes out of range",
          R"({"voices": [{"sequence": )" + countingArray (40)
              + R"(}, {"sequence": [1, 2, 3, 4, 5]}, {"sequence": [-3, 200]}]})",
          [] (SequencerEngine& e, const juce::var&)
          {
              std::vector<int> first32;
              for (int i = 0; i < 32; ++i)
                  first32.push_back (i);

              EXPECT_EQ (notesOf (*e.getVoice (0)), first32);
              EXPECT_EQ (notesOf (*e.getVoice (1)), paddedNotes ({ 1, 2, 3, 4, 5 }));
              // Notes out of range are limited, not dropped: -3 becomes 0 and 200 becomes 127, and
              // both keep their places ahead of the padding.
              EXPECT_EQ (notesOf (*e.getVoice (2)), paddedNotes ({ 0, 127 }));
          } },
        { "an empty gate pattern gives 32 open gates; a short one is padded with open gates",
          R"({"voices": [{"gatePattern": []}, {"gatePattern": [false, 0]}]})",
          [] (SequencerEngine& e, const juce::var&)
          {
              EXPECT_EQ (gatesOf (*e.getVoice (0)), std::vector<bool> (32, true));
              auto expected = std::vector<bool> (32, true);
              // The number 0 closes a gate just as false does.
              expected[0] = expected[1] = false;
              EXPECT_EQ (gatesOf (*e.getVoice (1)), expected);
          } },
        { "20 voices load as the first 16", R"({"voices": [)" + twentyVoices.joinIntoString (", ") + "]}",
          [] (SequencerEngine& e, const juce::var&)
          {
              // An ASSERT, because the loop below would otherwise ask for voices that do not
              // exist. It leaves only this lambda, so the remaining cases still run.
              ASSERT_EQ (e.getNumVoices(), 16);
              for (int i = 0; i < 16; ++i)
                  EXPECT_EQ (e.getVoice (i)->midiChannel, i + 1);
          } },
        { "without voices only tempo and offset change; tempo 500 is kept, offset -80 limited",
          R"({"globalParameters": {"tempo": 500, "syncOffsetMs": -80}})",
          [&] (SequencerEngine& e, const juce::var& before)
          {
              EXPECT_EQ (e.getTempo(), 500.0f);
              EXPECT_EQ (e.getSyncOffsetMs(), -50.0f);
              EXPECT_EQ (voicesText (e.getState()), voicesText (before));
          } },
        { "an array document changes nothing", R"([{"globalParameters": {"tempo": 60}, "voices": []}])",
          [] (SequencerEngine& e, const juce::var& before) { EXPECT_EQ (textOf (e), juce::JSON::toString (before, true)); } },
        { "a number document changes nothing", "5",
          [] (SequencerEngine& e, const juce::var& before) { EXPECT_EQ (textOf (e), juce::JSON::toString (before, true)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        const auto before = rig.engine->getState();
        // fromString and not parse: JSON::parse takes only an object or an array at the top level,
        // so the document "5" would arrive as a void value and its case would not test a number.
        rig.engine->setState (juce::JSON::fromString (c.document));
        c.check (*rig.engine, before);
    }
}

TEST (ConfigurationDocument, ClockOutputsListedTwiceAreMergedTheFirstWinning)
{
    // A duplicate is the same identifier, or the same name (as the engine finds a device giving
    // clock); each would otherwise take a lane of its own and keep the clock going once the first
    // is switched off. Only the duplicates go: every other entry, and the rest of the file, stays.
    const auto entry = [] (const juce::String& id, const juce::String& name, double offset)
    {
        return R"({"deviceID": ")" + id + R"(", "deviceName": ")" + name + R"(", "offsetMs": )" + juce::String (offset)
               + "}";
    };

    // 64 entries for one device with offsets 0 to 63, then a second device. The first copy wins
    // with offset 0, 63 are merged, and "b" must still be there.
    juce::StringArray oneDeviceManyTimes;
    for (int i = 0; i < 64; ++i)
        oneDeviceManyTimes.add (entry ("a", "Synth A", i));
    oneDeviceManyTimes.add (entry ("b", "Synth B", -1));

    // ids and offsets run in parallel and list the surviving outputs in file order; merged counts
    // only the duplicates taken out.
    struct Case
    {
        const char* what;
        juce::StringArray entries;
        std::vector<juce::String> ids;
        std::vector<float> offsets;
        int merged;
    };
    // In the case of three copies, "a" at 3 repeats an identifier and "x" at 5 repeats the name
    // "A", so both go and 2 are counted. Empty names do not match each other, and an entry without
    // an identifier is left out but not counted as merged.
    const Case cases[] = {
        { "the same identifier twice", { entry ("a", "Synth A", 5), entry ("a", "Synth A", -3) }, { "a" }, { 5.0f },
          1 },
        { "the same name under another identifier", { entry ("a", "Synth", 1), entry ("b", "Synth", 2) }, { "a" },
          { 1.0f }, 1 },
        { "the same identifier under another name", { entry ("a", "Old", 1), entry ("a", "New", 2) }, { "a" },
          { 1.0f }, 1 },
        { "no names: the identifiers decide", { entry ("a", "", 1), entry ("b", "", 2) }, { "a", "b" }, { 1.0f, 2.0f },
          0 },
        { "three copies among others",
          { entry ("a", "A", 1), entry ("b", "B", 2), entry ("a", "A", 3), entry ("c", "C", 4), entry ("x", "A", 5) },
          { "a", "b", "c" },
          { 1.0f, 2.0f, 4.0f },
          2 },
        { "64 copies do not crowd out the device after them", oneDeviceManyTimes, { "a", "b" }, { 0.0f, -1.0f }, 63 },
        { "an entry naming no device is no duplicate", { entry ("a", "A", 1), entry ("", "A", 2) }, { "a" }, { 1.0f },
          0 },
    };

    for (const auto& c : cases)
    {
        // The voice on channel 7 stands for the rest of the file; the last check looks for it
        // after the merge.
        const auto document = juce::JSON::parse (R"({"voices": [{"midiChannel": 7}], "sync": {"clockOutputs": [)"
                                                  + c.entries.joinIntoString (", ") + "]}}");
        const auto changes = ConfigurationDocument::fromDocument (document, -50.0f, 50.0f);
        ASSERT_TRUE (changes.has_value()) << c.what;

        std::vector<juce::String> ids;
        std::vector<float> offsets;
        for (const auto& output : changes->sync.clockOutputs)
        {
            ids.push_back (output.deviceID);
            offsets.push_back (output.offsetMs);
        }
        EXPECT_EQ (ids, c.ids) << c.what;
        EXPECT_EQ (offsets, c.offsets) << c.what;
        EXPECT_EQ (changes->sync.mergedClockOutputs, c.merged) << c.what;
        // The count taken straight from the document has to agree with the one fromDocument
        // reports.
        EXPECT_EQ (ConfigurationDocument::countMergedClockOutputs (document), c.merged) << c.what;
        // This check and the next guard the access below: an empty optional or an empty list must
        // not be read.
        ASSERT_TRUE (changes->voices.has_value()) << c.what;
        ASSERT_EQ (changes->voices->size(), 1u) << c.what;
        EXPECT_EQ ((*changes->voices)[0].midiChannel, 7) << c.what;
    }
}
