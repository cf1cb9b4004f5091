// A voice's program and bank in the set-up file: written only when set, read back the same; an
// older file loads as before; a value that is no whole number is refused, one beyond 0..127
// limited, the box says so, and nothing else of the file is lost.
#include "base/SafeJson.h"
#include "engine/ConfigurationDocument.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

namespace
{
// Stands for a member that is not set. It has to be negative, because the round trip below takes
// any value from 0 up as set.
constexpr int kNone = ProgramSetting::kNone;

/** `document` written to text and loaded into a fresh engine, as a file would be. */
ConfigurationOutcome loadText (EngineRig& rig, const juce::String& text)
{
    // The length is in UTF-8 bytes, not characters, so text beyond ASCII would not be cut short.
    return ConfigurationFile::loadData (*rig.engine, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The box's first line. Comparing the whole text with this alone also proves that nothing was
// refused, limited or warned about.
const juce::String kLoaded = "Configuration loaded successfully.";
} // namespace

TEST (VoiceProgramDocument, SettingsRoundTripAndOnlySetMembersAreWritten)
{
    // Covers nothing set, both ends of the range, and members set without their neighbours, such
    // as a bank without a program. The zeros matter: 0 is a real value and must be written, not
    // taken as unset.
    const ProgramSetting settings[] = { {}, { 0, kNone, kNone }, { 127, 0, kNone }, { 5, kNone, 127 },
                                        { 64, 3, 9 }, { kNone, 2, kNone } };

    EngineRig source;
    // Starts at 1 because a fresh engine already has one voice; five more make the six the
    // settings need.
    for (size_t i = 1; i < std::size (settings); ++i)
        source.engine->addVoice();
    for (size_t i = 0; i < std::size (settings); ++i)
        source.engine->setVoiceProgram (source.engine->getVoice ((int) i), settings[i]);

    const auto text = SafeJson::toText (source.engine->getState());
    // Looks at the parsed text rather than the live state, so the checks below see what a file
    // would hold.
    const auto document = SafeJson::parse (text);
    const auto* voices = document["voices"].getArray();
    ASSERT_NE (voices, nullptr);

    for (size_t i = 0; i < std::size (settings); ++i)
    {
        const auto& voice = voices->getReference ((int) i);
        EXPECT_EQ (voice.hasProperty ("program"), settings[i].program >= 0) << i;
        EXPECT_EQ (voice.hasProperty ("bankMsb"), settings[i].bankMsb >= 0) << i;
        EXPECT_EQ (voice.hasProperty ("bankLsb"), settings[i].bankLsb >= 0) << i;
    }

    // A second engine, so the settings found in it can only have come from the text.
    EngineRig loaded (7);
    EXPECT_EQ (loadText (loaded, text).getText(), kLoaded);
    // Fatal, because the loop below dereferences a voice for each setting.
    ASSERT_EQ (loaded.engine->getNumVoices(), (int) std::size (settings));
    for (size_t i = 0; i < std::size (settings); ++i)
        EXPECT_EQ (loaded.engine->getVoice ((int) i)->program.get(), settings[i]) << i;
}

TEST (VoiceProgramDocument, AFileWithoutProgramsLoadsAsBeforeAndSavesTheSame)
{
    EngineRig rig;
    rig.engine->setVoiceProgram (rig.engine->getVoice (0), { 9, 1, 1 }); // replaced by the load

    const juce::String old = R"({"version":"1.1","globalParameters":{"tempo":97.0,"syncOffsetMs":0.0},)"
                             R"("voices":[{"midiDeviceID":"dev-a","midiChannel":2,"active":true,"velocity":90}]})";
    EXPECT_EQ (loadText (rig, old).getText(), kLoaded);
    // The absent members reset the voice to the default instead of leaving the 9, 1, 1 set above.
    EXPECT_EQ (rig.engine->getVoice (0)->program.get(), ProgramSetting {});
    EXPECT_EQ (rig.engine->getVoice (0)->velocity.load(), 90);

    const auto saved = SafeJson::toText (rig.engine->getState());
    // The names are searched with their quotes, so only a whole JSON name matches, not a longer
    // word that contains it.
    for (const auto* member : { "\"program\"", "\"bankMsb\"", "\"bankLsb\"" })
        EXPECT_FALSE (saved.contains (member)) << member;
}

TEST (VoiceProgramDocument, HostileValuesAreRefusedOrLimitedAndTheBoxSaysSo)
{
    struct Case
    {
        const char* members; // the voice's program members, as JSON
        ProgramSetting expected;
        const char* box; // what the box says after its first line
    };
    // A value of the wrong kind or with a fraction is refused and leaves its member unset; a whole
    // number out of range moves to the nearer end, so 300 gives 127 and -4 gives 0. 64.0 counts as
    // whole, and -1 becomes 0 rather than unset. 4294967296 is 2 to the 32nd: cut to 32 bits it
    // would be 0, so the expected 127 shows that the limit applies before any narrowing. Refusals
    // are reported before limits, each with its own count.
    const Case cases[] = {
        { R"("program":"5")", {}, "\n1 program or bank value was refused: each is a whole number of 0 to 127." },
        { R"("program":true,"bankMsb":null,"bankLsb":[1])",
          {},
          "\n3 program and bank values were refused: each is a whole number of 0 to 127." },
        { R"("program":5.5,"bankMsb":{"a":1})",
          {},
          "\n2 program and bank values were refused: each is a whole number of 0 to 127." },
        { R"("program":300,"bankMsb":-4,"bankLsb":1e300)",
          { 127, 0, 127 },
          "\n3 program and bank values were limited to 0 to 127." },
        { R"("program":64.0,"bankMsb":-1,"bankLsb":"x")",
          { 64, 0, kNone },
          "\n1 program or bank value was refused: each is a whole number of 0 to 127."
          "\n1 program or bank value was limited to 0 to 127." },
        { R"("program":4294967296,"bankLsb":0)", { 127, kNone, 0 },
          "\n1 program or bank value was limited to 0 to 127." },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        // The members under test sit between velocity and rootNote, with the tempo after the
        // voices, so a load that stopped at a bad value would lose something checked below.
        const auto text = juce::String (R"({"voices":[{"midiDeviceID":"dev-a","active":true,"velocity":77,)")
                          + c.members + R"(,"rootNote":4}],"globalParameters":{"tempo":133.0}})";
        EXPECT_EQ (loadText (rig, text).getText(), kLoaded + c.box) << c.members;

        // The rest of the voice, and of the file, is all there.
        ASSERT_EQ (rig.engine->getNumVoices(), 1) << c.members;
        const auto* voice = rig.engine->getVoice (0);
        EXPECT_EQ (voice->program.get(), c.expected) << c.members;
        EXPECT_EQ (voice->velocity.load(), 77) << c.members;
        EXPECT_EQ (voice->rootNote.load(), 4) << c.members;
        EXPECT_EQ (voice->midiDeviceID, "dev-a") << c.members;
        EXPECT_EQ (rig.engine->getTempo(), 133.0f) << c.members;
    }
}

TEST (VoiceProgramDocument, TheBoxNamesVoicesThatShareADeviceAndChannelWithDifferentPrograms)
{
    struct Case
    {
        const char* voices; // the voices' members beyond "active"
        const char* box;
    };
    // Voices are numbered from 1, and a group is named after its first voice with a program. In
    // the last row voice 1 sets nothing and voice 3 matches voice 2, so only 2, 4 and 5 are
    // listed. Voices 6 and 7 have the same program but differ in bankLsb, 0 against unset, which
    // is enough. An empty device ID is not a shared device.
    const Case cases[] = {
        { R"({"midiDeviceID":"dev-a","program":1},{"midiDeviceID":"dev-a","program":1})", "" },
        { R"({"midiDeviceID":"dev-a","program":1},{"midiDeviceID":"dev-a","program":2})",
          "\nVoices 1 and 2 share a device and channel with different programs: voice 1's is sent." },
        { R"({"midiDeviceID":"dev-a","program":1},{"midiDeviceID":"dev-a","midiChannel":2,"program":2})", "" },
        { R"({"midiDeviceID":"dev-a","program":1},{"midiDeviceID":"dev-b","program":2})", "" },
        { R"({"midiDeviceID":"","program":1},{"midiDeviceID":"","program":2})", "" },
        { R"({"midiDeviceID":"dev-a"},{"midiDeviceID":"dev-a","program":3},{"midiDeviceID":"dev-a","program":3},)"
          R"({"midiDeviceID":"dev-a","program":3,"bankMsb":1},{"midiDeviceID":"dev-a","program":4},)"
          R"({"midiDeviceID":"dev-b","program":1},{"midiDeviceID":"dev-b","program":1,"bankLsb":0})",
          "\nVoices 2, 4 and 5 share a device and channel with different programs: voice 2's is sent."
          "\nVoices 6 and 7 share a device and channel with different programs: voice 6's is sent." },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        // The replacement puts "active" into every voice by its opening brace, so the rows must
        // not hold nested objects. The outer brace is joined on afterwards and stays untouched.
        const auto text = juce::String (R"({"voices":[)") + juce::String (c.voices).replace ("{", R"({"active":true,)")
                          + "]}";
        EXPECT_EQ (loadText (rig, text).getText(), kLoaded + c.box) << c.voices;
    }
}
