// The set-up's "midiMap" member: written only when there are bindings, read back the same, and
// whatever else a file holds there refused or limited, with the load box's lines.
#include "engine/MidiMapDocument.h"
#include "base/SafeJson.h"
#include "engine/BindableControls.h"
#include "engine/ConfigurationDocument.h"

#include <gtest/gtest.h>

namespace
{
// Channel and mode are derived from the number, so that bindings with different numbers differ in
// those fields too: number 7 gives channel 8 and jump, 36 gives channel 5 and pickup, 127 gives
// channel 16, the highest.
MidiBinding bindingOf (const char* key, int voice, int number,
                       MidiBinding::Source source = MidiBinding::Source::controller)
{
    MidiBinding b;
    // The binding holds the control's index in the table, not its key, so a key must exist in
    // BindableControls for the binding to mean anything.
    b.control = BindableControls::indexOf (key);
    b.voice = voice;
    b.inputId = "usb-1";
    // The two escaped bytes are one accented letter in UTF-8, so the name takes a non-ASCII
    // character through the text and back.
    b.inputName = juce::String::fromUTF8 ("Knobs \xc3\xa9");
    b.channel = 1 + number % 16;
    b.source = source;
    b.number = number;
    b.mode = number % 2 == 0 ? MidiBinding::Mode::pickup : MidiBinding::Mode::jump;
    return b;
}

// The map's JSON is pasted in as raw text, so a test can put any value there, not only a list; it
// must still be valid JSON, or the whole document fails to parse. With the default two voices, the
// voice indexes that exist are 0 and 1.
juce::var documentWith (const juce::String& midiMapJson, int numVoices = 2)
{
    juce::String voices;
    for (int i = 0; i < numVoices; ++i)
        voices << (i > 0 ? "," : "") << "{\"midiChannel\":" << (i + 1) << "}";
    return juce::JSON::parse ("{\"version\":\"1.1\",\"globalParameters\":{\"tempo\":99},\"voices\":[" + voices
                              + "],\"midiMap\":" + midiMapJson + "}");
}

void expectSame (const std::vector<MidiBinding>& a, const std::vector<MidiBinding>& b)
{
    // A failed ASSERT leaves only this helper, not the calling test. It has to come before the
    // loop, which indexes b by the size of a.
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_TRUE (a[i].sameAs (b[i])) << i;
        // Mode is compared separately, so the check does not depend on sameAs covering it.
        EXPECT_EQ (a[i].mode, b[i].mode) << i;
    }
}
} // namespace

TEST (MidiMapDocument, RoundTripsThroughTheSetUpTextAndIsAbsentWithoutBindings)
{
    EngineSetUp setUp;
    setUp.voices.resize (3);
    // Header controls carry voice -1, and "lock" sits on index 2, the last of the three voices.
    // Together the four cover both sources and both modes.
    setUp.midiMap = { bindingOf ("tempo", -1, 7), bindingOf ("lock", 2, 1),
                      bindingOf ("mute", 0, 36, MidiBinding::Source::note), bindingOf ("syncOffset", -1, 127) };

    // Going through text and a fresh parse tests what a saved file would hold, not just the var in
    // memory.
    const auto text = SafeJson::toText (ConfigurationDocument::toDocument (setUp));
    const auto changes = ConfigurationDocument::fromDocument (juce::JSON::parse (text), -50.0f, 50.0f);
    ASSERT_TRUE (changes.has_value());
    expectSame (changes->midiMap, setUp.midiMap);
    EXPECT_TRUE (ConfigurationDocument::describeLoad (juce::JSON::parse (text)).getText().isEmpty());

    // A header control's binding carries no voice.
    EXPECT_FALSE (text.contains ("\"control\":\"tempo\",\"voice\""));

    setUp.midiMap.clear();
    const auto plain = ConfigurationDocument::toDocument (setUp);
    EXPECT_FALSE (plain.getDynamicObject()->hasProperty ("midiMap"));
    EXPECT_TRUE (ConfigurationDocument::fromDocument (plain, -50.0f, 50.0f)->midiMap.empty());
}

TEST (MidiMapDocument, RefusesOrLimitsHostileEntriesAndSaysSo)
{
    // An entry that is not kept counts as refused. A limited entry is still kept, so limited is
    // true only where kept is.
    struct Case
    {
        const char* entry;
        bool kept;
        bool limited;
    };
    // Wrong types and unknown names are refused, while numbers out of range are limited. Voice 2
    // is refused because the document has only voices 0 and 1. A note is accepted for "mute" but
    // not for "lock", and a device name alone is enough to name the input.
    const Case cases[] = {
        { R"({"control":"lock","voice":1,"midiDeviceID":"a","channel":2,"type":"cc","number":7,"mode":"jump"})", true,
          false },
        { R"({"control":"tempo","midiDeviceName":"Knobs","channel":1,"type":"cc","number":1})", true, false },
        { R"(17)", false, false },
        { R"([1,2])", false, false },
        { R"({"control":"nonsense","midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":7,"midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false }, // no voice
        { R"({"control":"lock","voice":2,"midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","voice":-1,"midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","voice":"0","midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","voice":0.5,"midiDeviceID":"a","channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","voice":0,"channel":1,"type":"cc","number":1})", false, false }, // no input
        { R"({"control":"lock","voice":0,"midiDeviceID":5,"channel":1,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":1,"type":"note","number":1})", false, false },
        { R"({"control":"mute","voice":0,"midiDeviceID":"a","channel":1,"type":"note","number":1})", true, false },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":1,"type":"sysex","number":1})", false, false },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":true,"type":"cc","number":1})", false, false },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":1,"type":"cc","number":null})", false, false },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":99,"type":"cc","number":1})", true, true },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":1,"type":"cc","number":-4})", true, true },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":1,"type":"cc","number":1e300})", true, true },
        { R"({"control":"lock","voice":0,"midiDeviceID":"a","channel":1,"type":"cc","number":1,"mode":"sideways"})",
          true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        // Each entry is the only one in its list, so every count below is 0 or 1.
        const auto reading = MidiMapDocument::read (documentWith (juce::String ("[") + c.entry + "]"));
        EXPECT_EQ (reading.bindings.size(), c.kept ? 1u : 0u);
        EXPECT_EQ (reading.report.refused, c.kept ? 0 : 1);
        EXPECT_EQ (reading.report.limited, c.limited ? 1 : 0);
        if (c.limited)
        {
            ASSERT_EQ (reading.bindings.size(), 1u);
            // Only the range is checked, not which value was chosen. The entry with 1e300 matters
            // here: converting such a double to int before limiting it would be undefined
            // behaviour.
            EXPECT_GE (reading.bindings[0].channel, 1);
            EXPECT_LE (reading.bindings[0].channel, 16);
            EXPECT_GE (reading.bindings[0].number, 0);
            EXPECT_LE (reading.bindings[0].number, 127);
        }
    }

    // The 17 is refused and channel 40 is limited, so both lines appear, each in its singular
    // form.
    const auto mixed =
        documentWith (R"([17, {"control":"tempo","midiDeviceID":"a","channel":40,"type":"cc","number":1}])");
    EXPECT_EQ (
        ConfigurationDocument::describeLoad (mixed).getText(),
        "\n1 MIDI binding was refused: a binding names a control, a voice of the set-up, an input, and a CC or a note."
        "\n1 MIDI binding had a channel, number or mode out of range, brought into it.");

    // An object that would be a plausible entry is still no list, so the member yields no bindings
    // but the document loads.
    const auto notAList = documentWith (R"({"control":"tempo"})");
    EXPECT_TRUE (ConfigurationDocument::fromDocument (notAList, -50.0f, 50.0f)->midiMap.empty());
    EXPECT_EQ (ConfigurationDocument::describeLoad (notAList).getText(),
               "\n\"midiMap\" is not a list: no MIDI binding was loaded.");
}

TEST (MidiMapDocument, TenThousandBindingsKeepTheFirst256AndTheRestOfTheSetUp)
{
    juce::StringArray entries;
    // Numbers repeat every 128 entries, so entries 0 and 128 are identical; reaching 256 kept
    // bindings also shows that reading does not merge duplicates.
    for (int i = 0; i < 10000; ++i)
        entries.add (R"({"control":"gate","voice":1,"midiDeviceID":"a","channel":1,"type":"cc","number":)"
                     + juce::String (i % 128) + "}");

    const auto document = documentWith ("[" + entries.joinIntoString (",") + "]");
    const auto changes = ConfigurationDocument::fromDocument (document, -50.0f, 50.0f);
    ASSERT_TRUE (changes.has_value());
    ASSERT_EQ (changes->midiMap.size(), (size_t) MidiBinding::kMaxBindings);
    // The last one kept is entry 255, with number 127. Had the final 256 been kept instead, this
    // would be 9999 % 128 = 15.
    EXPECT_EQ (changes->midiMap.back().number, 255 % 128);
    // 10000 - 256 = 9744. The text spells out the limit, so changing kMaxBindings means changing
    // this line too.
    EXPECT_EQ (ConfigurationDocument::describeLoad (document).getText(), "\n9744 MIDI bindings beyond 256 left out.");

    // Nothing else lost.
    ASSERT_TRUE (changes->tempo.has_value());
    // The tempo and the voices' channels come from documentWith, where the voice at index 1 gets
    // channel 2.
    EXPECT_FLOAT_EQ (*changes->tempo, 99.0f);
    ASSERT_TRUE (changes->voices.has_value());
    EXPECT_EQ (changes->voices->size(), 2u);
    EXPECT_EQ ((*changes->voices)[1].midiChannel, 2);
}
