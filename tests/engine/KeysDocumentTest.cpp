// The transpose keyboard in the set-up file: written only when not at its defaults, read back
// whole, and hostile values refused or limited with a line in the load box, nothing else lost.
#include "engine/ConfigurationDocument.h"
#include "engine/KeysDocument.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

namespace
{
// Text that is not valid JSON gives a void var and no exception, which is why the hostile cases
// assert that their document is an object before loading it.
juce::var parse (const juce::String& text) { return juce::JSON::parse (text); }
} // namespace

// Saves an untouched engine and a changed one, then loads both texts into a second engine, the
// changed one first, so that the plain one has something to clear.
TEST (KeysDocument, ADefaultSetUpSavesAsBeforeAndTheSettingsComeBackWhole)
{
    EngineRig rig;
    auto& engine = *rig.engine;

    // The second argument puts the JSON on one line, so the members can be matched below as one
    // piece of text.
    const auto plain = juce::JSON::toString (engine.getState(), true);
    EXPECT_FALSE (plain.contains ("\"keys\"")) << plain;
    EXPECT_FALSE (plain.contains ("followsKeys")) << plain;

    // Every field is moved off its default, so a field lost in saving or loading shows up in the
    // comparison.
    KeysSettings keys;
    keys.inputId = "hw:2,0";
    keys.inputName = "Keystation";
    keys.channel = 10;
    keys.centreNote = 48;
    keys.inScale = true;
    keys.latch = true;
    engine.getKeyTranspose().setSettings (keys);
    engine.addVoice();
    // Voice 0 keeps following while voice 1 does not, which shows that the flag is stored per
    // voice.
    engine.getVoice (1)->followsKeys = false;

    const auto text = juce::JSON::toString (engine.getState(), true);
    // Matches names, order and spelling exactly, including the in-scale flag written as the word
    // "inScale" under "mode".
    EXPECT_TRUE (text.contains ("\"keys\": {\"inputId\": \"hw:2,0\", \"inputName\": \"Keystation\", \"channel\": 10, "
                                "\"centreNote\": 48, \"mode\": \"inScale\", \"latch\": true}"))
        << text;

    EngineRig other;
    other.engine->setState (parse (text));
    EXPECT_EQ (other.engine->getKeyTranspose().getSettings(), keys);
    ASSERT_EQ (other.engine->getNumVoices(), 2);
    EXPECT_TRUE (other.engine->getVoice (0)->followsKeys.load());
    EXPECT_FALSE (other.engine->getVoice (1)->followsKeys.load());
    // Saving what was loaded must give the same text again, so this also catches a change anywhere
    // else in the saved state.
    EXPECT_EQ (juce::JSON::toString (other.engine->getState(), true), text);

    // An older file has no keys: loading it turns them off.
    other.engine->setState (parse (plain));
    // The second engine held the changed settings until now, so a load that merely skipped the
    // absent member would fail here.
    EXPECT_EQ (other.engine->getKeyTranspose().getSettings(), KeysSettings {});
    EXPECT_TRUE (other.engine->getVoice (0)->followsKeys.load());
}

// Each document goes through two calls, setState for the values and describeLoad for the count and
// the message, and both must agree with the same table row.
TEST (KeysDocument, HostileValuesAreRefusedOrLimitedAndSaidAndNothingElseIsLost)
{
    struct Case
    {
        const char* keys; // the "keys" member's JSON
        const char* voiceFollows; // the first voice's "followsKeys" JSON, or null
        // Counts limited values as well as refused ones: channel 99 becomes 16 and centre -4
        // becomes 0, which makes 2. A "keys" member that is no object counts once, however much it
        // contains.
        int refused;
        KeysSettings expected;
    };

    // Takes the id and name last so that rows can leave them out, although KeysSettings is filled
    // with them first.
    const auto settings = [] (int channel, int centre, bool inScale, bool latch, juce::String id = {}, juce::String name = {})
    { return KeysSettings { id, name, channel, centre, inScale, latch }; };

    // A value of the wrong type leaves the default, while a number out of range or with a fraction
    // is brought to a legal one: "3" as text leaves channel 0, but 61.5 gives 61. A refused
    // "inputId" takes its "inputName" with it at no extra count, whereas a name with no id beside
    // it is kept, as "Pads" shows.
    const Case cases[] = {
        { "5", nullptr, 1, settings (0, 60, false, false) },
        { "[1, 2]", nullptr, 1, settings (0, 60, false, false) },
        { "{\"channel\": 99, \"centreNote\": -4}", nullptr, 2, settings (16, 0, false, false) },
        { "{\"channel\": \"3\", \"centreNote\": 61.5}", nullptr, 2, settings (0, 61, false, false) },
        { "{\"channel\": 1e300, \"centreNote\": null}", nullptr, 2, settings (16, 60, false, false) },
        { "{\"mode\": \"sideways\", \"latch\": \"yes\"}", nullptr, 2, settings (0, 60, false, false) },
        { "{\"mode\": \"inScale\", \"latch\": true, \"inputId\": 7, \"inputName\": \"X\"}", nullptr, 1,
          settings (0, 60, true, true) },
        { "{\"inputName\": \"Pads\", \"channel\": 2}", "\"no\"", 1, settings (2, 60, false, false, {}, "Pads") },
        { "{}", "false", 0, settings (0, 60, false, false) },
    };

    for (const auto& c : cases)
    {
        // A null voiceFollows leaves the member out altogether, which is different from writing a
        // JSON null.
        const juce::String voice = c.voiceFollows != nullptr
                                       ? juce::String ("{\"midiChannel\": 3, \"followsKeys\": ") + c.voiceFollows + "}"
                                       : juce::String ("{\"midiChannel\": 3}");
        // Tempo 97 and MIDI channel 3 are there to be checked after the load: a bad "keys" member
        // must not stop the rest from being read.
        const auto document = parse ("{\"version\": \"1.1\", \"globalParameters\": {\"tempo\": 97}, \"voices\": ["
                                     + voice + "], \"keys\": " + c.keys + "}");
        ASSERT_TRUE (document.isObject()) << c.keys;

        // A new engine for each row, so no setting carries over from the row before.
        EngineRig rig;
        rig.engine->setState (document);
        EXPECT_EQ (rig.engine->getKeyTranspose().getSettings(), c.expected) << c.keys;
        EXPECT_FLOAT_EQ (rig.engine->getTempo(), 97.0f) << c.keys;
        EXPECT_EQ (rig.engine->getVoice (0)->midiChannel.load(), 3) << c.keys;

        const auto report = ConfigurationDocument::describeLoad (document);
        EXPECT_EQ (report.keysRefused, c.refused) << c.keys;
        // The message must appear when something was refused and stay away when the count is 0, as
        // in the last row.
        EXPECT_EQ (report.getText().contains ("keys setting"), c.refused > 0) << c.keys;
    }

    // A voice's "followsKeys" of the wrong type leaves it following.
    EngineRig rig;
    // The number 0 must not pass for false.
    rig.engine->setState (parse ("{\"voices\": [{\"followsKeys\": 0}]}"));
    EXPECT_TRUE (rig.engine->getVoice (0)->followsKeys.load());
    // The full text is compared, including its leading line break and the singular "setting was"
    // for a count of one.
    EXPECT_EQ (ConfigurationDocument::describeLoad (parse ("{\"voices\": [{\"followsKeys\": 0}]}")).getText(),
               "\n1 keys setting was refused or limited: the keys' channel is Omni or 1 to 16, the centre note 0 to "
               "127, the mode \"Chromatic\" or \"In scale\", \"Latch\" and \"follows keys\" on or off.");
}
