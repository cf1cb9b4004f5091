/*
 * Exercises scales made by the user, from the drawing of single notes to the loading of a whole
 * configuration. A scale is a twelve-bit mask of pitch classes kept in a numbered slot of a table;
 * a voice on one holds that slot in `userScale` and has `scale` at chromatic, and -1 means no user
 * scale. In memory voices refer to scales by slot, in a saved file by name, so the tests compare
 * names and masks after a load. The first tests use the table and the voice parameters alone, the
 * later ones an engine whose deletions and loads must not leave a voice on a slot that is gone.
 */
#include "base/SafeJson.h"
#include "engine/ConfigurationDocument.h"
#include "engine/UserScales.h"
#include "engine/VoiceParameters.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
/** Whether `note` is one of `degrees` above `root`, in an octave of omin..max (omin, omax). */
bool isInScale (int note, const ScaleDegrees& degrees, int root, int omin, int omax)
{
    // An octave range given upside down counts as its lower bound alone: with omin 6 and omax 2
    // only octave 6 is accepted.
    for (int octave = omin; octave <= std::max (omin, omax); ++octave)
        for (int i = 0; i < degrees.count; ++i)
            if (std::min (127, root + degrees.intervals[(size_t) i] + 12 * octave) == note)
                return true;
    return false;
}

// Sets one bit per semitone, bit 0 being the root: { 0, 4, 7 } gives 1 + 16 + 128 = 145.
std::uint16_t maskOf (std::initializer_list<int> semitones)
{
    std::uint16_t mask = 0;
    for (auto s : semitones)
        mask = (std::uint16_t) (mask | (1u << s));
    return mask;
}

juce::var parse (const juce::String& text) { return juce::JSON::parse (text); }
} // namespace

TEST (UserScales, EveryDrawnNoteStaysInItsScaleForBuiltInAndUserScales)
{
    // The settings and the notes come from separate generators with fixed seeds, so the number of
    // random values a voice uses up does not change which settings later runs get, and a failing
    // run can be repeated.
    std::mt19937 cases (7);
    RandomSource random (11);
    UserScales table;
    const int userSlot = table.add ("Random", 1);

    for (int run = 0; run < 400; ++run)
    {
        VoiceParameters voice;
        const bool onUserScale = run % 2 == 1;
        // Starts at 1 because the table refuses an empty mask. It is drawn in built-in runs too,
        // where it goes unused.
        const auto mask = (std::uint16_t) std::uniform_int_distribution<int> (1, 0x0FFF) (cases);

        if (onUserScale)
        {
            ASSERT_TRUE (table.setPitchClasses (userSlot, mask));
            voice.userScale = userSlot;
            voice.scale = kChromaticScale;
        }
        else
            voice.scale = std::uniform_int_distribution<int> (0, 15) (cases);

        voice.rootNote = std::uniform_int_distribution<int> (0, 11) (cases);
        // The two bounds are drawn independently, so the minimum often exceeds the maximum;
        // isInScale then expects notes from octaveMin only.
        voice.octaveMin = std::uniform_int_distribution<int> (0, 8) (cases);
        voice.octaveMax = std::uniform_int_distribution<int> (0, 8) (cases);
        voice.lock = 0.0f; // every pass draws every step anew

        // The expected degrees are worked out from the mask or the built-in intervals, not read
        // back from the table, so a wrong lookup by the voice shows up as a foreign note.
        const auto degrees = onUserScale ? ScaleDegrees::fromPitchClasses (mask)
                                         : ScaleDegrees::fromPitchClasses (ScaleDegrees::pitchClassesOf (
                                               getScaleIntervals (voice.scale)));
        voice.regenerate (random, &table);
        // Three passes over the pattern, the modulo wrapping the step back to 0. Only the pattern
        // left after the last pass is checked.
        for (int step = 0; step < 3 * kPatternSteps; ++step)
            voice.evolveStep (step % kPatternSteps, random, &table);

        for (int step = 0; step < kPatternSteps; ++step)
            ASSERT_TRUE (isInScale (voice.sequence[(size_t) step], degrees, voice.rootNote, voice.octaveMin,
                                    voice.octaveMax))
                << "run " << run << " step " << step << " note " << voice.sequence[(size_t) step].load();
    }
}

TEST (UserScales, BuiltInScalesDrawAsBeforeTheTable)
{
    // The degrees path draws what the scale index path drew, so seeded patterns stay the same.
    for (int scale = 0; scale < 16; ++scale)
    {
        // Equal seeds make the two sources give the same values, so the overloads must agree both
        // in the note and in how many values they take: one extra draw would put all later notes
        // out of step.
        RandomSource a ((std::uint32_t) scale), b ((std::uint32_t) scale);
        const auto degrees = ScaleDegrees::fromPitchClasses (ScaleDegrees::pitchClassesOf (getScaleIntervals (scale)));
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (generateNote (scale, 3, 2, 6, a), generateNote (degrees, 3, 2, 6, b));
    }
}

TEST (UserScales, TheTableKeepsNamesUniqueAndBoundedAndRefusesEmptyScales)
{
    UserScales table;
    EXPECT_EQ (table.get (table.add ("Bright", maskOf ({ 0, 4, 7 }))).name, "Bright");
    EXPECT_EQ (table.get (table.add ("Bright", maskOf ({ 0, 3 }))).name, "Bright (2)");
    EXPECT_EQ (table.get (table.add ("  ", maskOf ({ 0 }))).name, "Scale");

    const auto longName = juce::String::repeatedString ("x", 100);
    // The suffix " (2)" counts towards the limit, so the second name gives up four more of its own
    // characters to make room for it.
    const int a = table.add (longName, 1), b = table.add (longName, 1);
    EXPECT_EQ (table.get (a).name.length(), UserScales::kMaxNameLength);
    EXPECT_EQ (table.get (b).name.length(), UserScales::kMaxNameLength);
    EXPECT_TRUE (table.get (b).name.endsWith (" (2)"));

    EXPECT_FALSE (table.setPitchClasses (a, 0));
    EXPECT_FALSE (table.setPitchClasses (40, 1)); // an empty slot
    // Renaming to a name already taken succeeds, but the name stored is a different one, so a
    // caller has to read it back.
    EXPECT_TRUE (table.rename (a, "Bright"));
    EXPECT_NE (table.get (a).name, "Bright");

    // Fills the table until add returns a negative slot, its sign that there is no room.
    while (table.add ("more", 1) >= 0) {}
    EXPECT_EQ (table.size(), UserScales::kMaxScales);
    table.remove (1);
    EXPECT_EQ (table.add ("again", 1), 1); // the freed slot
}

TEST (UserScales, DeletingAScaleSendsItsVoicesToChromatic)
{
    EngineRig rig;
    auto& engine = *rig.engine;
    engine.addVoice();
    engine.addVoice();
    const int dark = engine.getUserScales().add ("Dark", maskOf ({ 0, 1, 5 }));
    const int other = engine.getUserScales().add ("Other", maskOf ({ 0, 2 }));
    engine.getVoice (0)->userScale = dark;
    engine.getVoice (2)->userScale = dark;
    engine.getVoice (1)->userScale = other;

    // The result lists the indices of the voices that were moved, in ascending order. Since a
    // freed slot is given to the next scale added, a voice left on it would silently take up an
    // unrelated scale.
    EXPECT_EQ (engine.deleteUserScale (dark), (std::vector<int> { 0, 2 }));
    for (int i : { 0, 2 })
    {
        EXPECT_EQ (engine.getVoice (i)->userScale.load(), -1);
        EXPECT_EQ (engine.getVoice (i)->scale.load(), kChromaticScale);
    }
    EXPECT_EQ (engine.getVoice (1)->userScale.load(), other);
    // The slot is empty by now and no voice refers to it, so a second deletion moves none.
    EXPECT_TRUE (engine.deleteUserScale (dark).empty());
}

TEST (UserScales, TheEnginePlaysAVoiceOnAUserScaleAndFollowsItsEdits)
{
    EngineRig rig;
    auto& engine = *rig.engine;
    rig.makeSteady (0);
    auto& voice = *engine.getVoice (0);
    voice.lock = 0.0f;
    // One octave leaves two possible notes: 12 x 4 = 48, plus 1 or 6, is 49 or 54.
    voice.octaveMin = 4;
    voice.octaveMax = 4;
    const int slot = engine.getUserScales().add ("Two", maskOf ({ 1, 6 }));
    voice.userScale = slot;
    voice.scale = kChromaticScale;

    engine.start();
    rig.playFor (4000.0);
    const auto first = notesOf (rig.noteOns());
    ASSERT_GT (first.size(), 10u);
    for (auto note : first)
        EXPECT_TRUE (note == 49 || note == 54) << note;

    // The scale is edited while the engine runs, with no restart. At lock 0 each step is redrawn
    // as it is reached, so the new mask is heard without regenerating the pattern: 48 + 11 = 59.
    ASSERT_TRUE (engine.getUserScales().setPitchClasses (slot, maskOf ({ 11 })));
    // Drops the notes of the old scale, which would fail the check below.
    rig.devices.clearSent();
    rig.playFor (4000.0);
    const auto later = notesOf (rig.noteOns());
    ASSERT_GT (later.size(), 10u);
    for (auto note : later)
        EXPECT_EQ (note, 59);
}

TEST (UserScales, TheSetUpsScalesMakeTheRoundTripThroughTheFile)
{
    EngineRig rig;
    auto& engine = *rig.engine;
    engine.addVoice();
    const int bright = engine.getUserScales().add ("Bright", maskOf ({ 0, 4, 7, 11 }));
    // A letter outside ASCII and quotation marks, so the name must survive both the UTF-8 encoding
    // and JSON's escaping.
    const int odd = engine.getUserScales().add (juce::String::fromUTF8 ("Od\xc3\xb6 \"quoted\""), maskOf ({ 0, 1, 2 }));
    engine.deleteUserScale (bright); // a hole in the table: slots are not the file's places
    const int third = engine.getUserScales().add ("Third", maskOf ({ 3 }));
    engine.getVoice (0)->userScale = odd;
    engine.getVoice (0)->scale = kChromaticScale;
    engine.getVoice (1)->userScale = third;
    engine.getVoice (1)->scale = kChromaticScale;

    const auto text = SafeJson::toText (engine.getState());
    const auto document = parse (text);
    const auto* voices = document["voices"].getArray();
    ASSERT_NE (voices, nullptr);
    EXPECT_EQ ((int) (*voices)[0]["scale"], kChromaticScale); // an older reader plays it chromatic
    EXPECT_EQ ((*voices)[0]["userScale"].toString(), engine.getUserScales().get (odd).name);
    ASSERT_EQ (document["scales"].size(), 2);

    EngineRig other (5);
    other.engine->setState (document);
    const auto& scales = other.engine->getUserScales();
    ASSERT_EQ (scales.getScales().size(), 2u);
    for (int v = 0; v < 2; ++v)
    {
        const auto& original = *engine.getVoice (v);
        const auto& loaded = *other.engine->getVoice (v);
        // Compared through each engine's own table, as the same scale may sit in another slot
        // after the load.
        EXPECT_EQ (scales.get (loaded.userScale).name, engine.getUserScales().get (original.userScale).name);
        EXPECT_EQ (scales.getPitchClasses (loaded.userScale), engine.getUserScales().getPitchClasses (original.userScale));
        EXPECT_EQ (loaded.scale.load(), kChromaticScale);
    }
    // Saving the loaded set-up again must give identical text, which also covers the order of the
    // scales and everything not compared above.
    EXPECT_EQ (SafeJson::toText (other.engine->getState()), text);
}

TEST (UserScales, ASetUpWithoutScalesSavesAsBeforeAndALoadReplacesTheScales)
{
    EngineRig rig;
    auto& engine = *rig.engine;
    EXPECT_FALSE (engine.getState().getDynamicObject()->hasProperty ("scales"));

    const int slot = engine.getUserScales().add ("Mine", maskOf ({ 0, 5 }));
    engine.getVoice (0)->userScale = slot;

    // A file with no voices keeps ours, but not our scales: the voice on one plays Chromatic.
    engine.setState (parse (R"({"globalParameters": {"tempo": 100.0}})"));
    // The load empties the table, so the voice that was kept has to let go of its slot as well.
    EXPECT_EQ (engine.getUserScales().size(), 0);
    EXPECT_EQ (engine.getVoice (0)->userScale.load(), -1);
    EXPECT_EQ (engine.getVoice (0)->scale.load(), kChromaticScale);
}

TEST (UserScales, HostileScalesInAFileAreRefusedOrBoundedAndTheBoxSaysSo)
{
    juce::String many;
    // The raw string pieces join around the number into entries such as {"name": "s0",
    // "pitchClasses": [0]}. Of the 70 scales 64 fit, which leaves the 6 that the message reports.
    for (int i = 0; i < 70; ++i)
        many << (i > 0 ? ", " : "") << R"({"name": "s)" << i << R"(", "pitchClasses": [0]})";
    juce::String huge = "[0"; // 10^5 elements: as many as the file guard lets through
    for (int i = 1; i < 100000; ++i)
        huge << ", 1";
    huge << "]";

    // `scales` and `voices` are JSON text pasted into the document as they stand, so a case can
    // hold values of the wrong type. `expectedText` is what follows the success sentence.
    struct Case
    {
        const char* what;
        juce::String scales;
        juce::String voices;
        int expectedScales;
        juce::String expectedText;
        int voiceScaleSlot; // voice 0's userScale after the load
    };

    // Of the seven entries under "wrong types" only the last is kept: its number for a name and
    // its repeated 0 are tolerated, while the six before it have no usable pitch classes. With
    // duplicate names, a voice asking for "A" gets the first one, in slot 0.
    const Case cases[] = {
        { "duplicate names", R"([{"name": "A", "pitchClasses": [0, 4]}, {"name": "A", "pitchClasses": [0, 3]}])",
          R"([{"userScale": "A"}])", 2, "\nRepeated scale names were renamed: \"A (2)\".", 0 },
        { "over 64 scales", "[" + many + "]", "[{}]", 64, "\n6 scales beyond 64 left out.", -1 },
        { "10^5 pitch classes", R"([{"name": "big", "pitchClasses": )" + huge + "}]", R"([{"userScale": "big"}])",
          0,
          "\n1 scale was refused: a scale has 1 to 12 pitch classes of 0 to 11.\n1 voice plays Chromatic: the "
          "file does not hold its scale.",
          -1 },
        { "wrong types",
          R"([5, {"name": "x", "pitchClasses": "0 1"}, {"pitchClasses": [12]}, {"pitchClasses": [1.5]},
              {"pitchClasses": ["3"]}, {"pitchClasses": []}, {"name": 7, "pitchClasses": [0, 0, 7]}])",
          R"([{"userScale": 3}])", 1,
          "\n6 scales were refused: a scale has 1 to 12 pitch classes of 0 to 11.\n1 voice plays Chromatic: the "
          "file does not hold its scale.",
          -1 },
        { "scales not an array", R"({"name": "A"})", R"([{"userScale": "A"}, {"userScale": "B"}])", 0,
          "\n2 voices play Chromatic: the file does not hold their scales.", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = R"({"scales": )" + c.scales + R"(, "voices": )" + c.voices + "}";
        EngineRig rig;
        // The length is passed in bytes, not characters, to match the UTF-8 pointer.
        const auto outcome = ConfigurationFile::loadData (*rig.engine, text.toRawUTF8(), text.getNumBytesAsUTF8());

        // Bad scales do not fail the load: the rest of the configuration is taken and the text
        // tells what was dropped.
        ASSERT_EQ (outcome.kind, ConfigurationOutcome::Kind::loaded);
        EXPECT_EQ (outcome.getText(), "Configuration loaded successfully." + c.expectedText);
        EXPECT_EQ (rig.engine->getUserScales().size(), c.expectedScales);
        EXPECT_EQ (rig.engine->getVoice (0)->userScale.load(), c.voiceScaleSlot);
        // The case whose voice is {} names no user scale, so its built-in scale is not expected to
        // turn chromatic.
        if (c.voices.contains ("userScale"))
        {
            EXPECT_EQ (rig.engine->getVoice (0)->scale.load(), kChromaticScale);
        }
        EXPECT_EQ (rig.engine->getVoice (0)->velocity.load(), 100); // nothing else lost
    }
}

TEST (UserScales, AScaleNameIsLimitedAndAVoiceFindsItByTheSameLimit)
{
    const auto longName = juce::String::repeatedString ("n", 80);
    // Both the scale and the voice carry the full 80 characters. If only the scale's name were
    // cut, the voice's lookup would miss and it would end at -1 instead of slot 0.
    const auto text = R"({"scales": [{"name": ")" + longName + R"(", "pitchClasses": [0, 7, 7]}], "voices": [{"userScale": ")"
                      + longName + R"("}]})";
    EngineRig rig;
    rig.engine->setState (parse (text));
    const auto& scales = rig.engine->getUserScales();
    EXPECT_EQ (scales.get (0).name, longName.substring (0, UserScales::kMaxNameLength));
    // The repeated 7 folds into one bit of the mask.
    EXPECT_EQ (scales.getPitchClasses (0), maskOf ({ 0, 7 }));
    EXPECT_EQ (rig.engine->getVoice (0)->userScale.load(), 0);
}
