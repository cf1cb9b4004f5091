#include "base/AtomicFile.h"
#include "setup/ConfigurationFile.h"
#include "base/SafeJson.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VoicePatterns.h"

#include "sync/TempoGrid.h"

#include <gtest/gtest.h>

#include <string>

#if ! JUCE_WINDOWS
 #include "tests/support/FileSizeLimit.h"

 #include <sys/stat.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX
 #include <linux/capability.h>
 #include <sys/syscall.h>
#endif

namespace
{
using Kind = ConfigurationOutcome::Kind;
} // namespace

/** Failure messages name the outcome (found by gtest through the enum's enclosing namespace). */
static void PrintTo (ConfigurationOutcome::Kind kind, std::ostream* out)
{
    *out << ConfigurationOutcome { kind }.getTitle().quoted() << " (" << (int) kind << ")";
}

namespace
{
juce::String textOf (const SequencerEngine& engine)
{
    return SafeJson::toText (engine.getState());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (writeBytesTo (file, bytes));
}

void expectBox (const ConfigurationOutcome& outcome, Kind kind, bool failure, const char* title, const char* text)
{
    EXPECT_EQ (outcome.kind, kind);
    EXPECT_TRUE (outcome.showsBox());
    EXPECT_EQ (outcome.isFailure(), failure);
    EXPECT_EQ (outcome.getTitle(), title);
    EXPECT_EQ (outcome.getText(), text);
}

void expectSameSavedFields (const VoiceParameters& a, const VoiceParameters& b)
{
    EXPECT_EQ (a.midiDeviceID, b.midiDeviceID);
    EXPECT_EQ (a.midiDeviceName, b.midiDeviceName);
    EXPECT_EQ (a.midiChannel, b.midiChannel);
    EXPECT_EQ (a.active, b.active);
    EXPECT_EQ (a.lockToGlobalTempo, b.lockToGlobalTempo);
    EXPECT_EQ (a.division, b.division);
    EXPECT_EQ (a.sequenceLength, b.sequenceLength);
    EXPECT_EQ (a.scale, b.scale);
    EXPECT_EQ (a.rootNote, b.rootNote);
    EXPECT_EQ (a.octaveMin, b.octaveMin);
    EXPECT_EQ (a.octaveMax, b.octaveMax);
    EXPECT_EQ (a.lock.load(), b.lock.load());
    EXPECT_EQ (a.mutation.load(), b.mutation.load());
    EXPECT_EQ (a.gateProbability.load(), b.gateProbability.load());
    EXPECT_EQ (a.velocity, b.velocity);
    EXPECT_EQ (a.humanize.load(), b.humanize.load());
    EXPECT_EQ (a.isMuted, b.isMuted);
    EXPECT_EQ (a.isSolo, b.isSolo);
    EXPECT_EQ (notesOf (a), notesOf (b));
    EXPECT_EQ (gatesOf (a), gatesOf (b));
}

/** A set-up unlike a fresh one in every saved field: three voices, one of them muted and
    inactive, odd reals, patterns with rests, tempo and offset off their defaults. */
void makeUnusual (EngineRig& rig)
{
    auto& engine = *rig.engine;
    engine.addVoice();
    engine.addVoice();
    engine.setTempo (87.3f);
    engine.setSyncOffsetMs (-12.5f);

    for (int i = 0; i < 3; ++i)
    {
        auto& v = *engine.getVoice (i);
        engine.setVoiceDevice (&v, i == 1 ? "" : "dev-b", i == 1 ? "" : juce::String::fromUTF8 ("Device \"B\" \xc3\xa9"));
        v.midiChannel = 14 - i;
        v.active = i != 2;
        v.lockToGlobalTempo = i == 0;
        v.division = 5 - i;
        v.sequenceLength = 7 + i;
        v.scale = 9 + i;
        v.rootNote = 11 - i;
        v.octaveMin = 1 + i;
        v.octaveMax = 6 + i;
        v.lock = 0.7f;
        v.mutation = 0.1f * (float) (i + 1);
        v.gateProbability = 0.33f;
        v.velocity = 17 + i;
        v.humanize = 0.9f;
        v.isMuted = i == 2;
        v.isSolo = i == 1;

        for (size_t s = 0; s < 32; ++s)
        {
            v.sequence[s] = (int) (s * 4 + (size_t) i) % 128;
            v.gatePattern[s] = (s + (size_t) i) % 3 != 0;
        }
    }
}

//==============================================================================================
#if ! JUCE_WINDOWS
/** While it lives, this thread cannot create files in `folder`: the folder loses its write
    permission and, when the tests run as root, the thread gives up the capability that lets root
    write regardless. */
class WriteProtection
{
public:
    explicit WriteProtection (const juce::File& f) : folder (f)
    {
        folder.setReadOnly (true);
        droppedOverride = geteuid() == 0 && setFileOverride (false);
    }

    ~WriteProtection()
    {
        if (droppedOverride)
            setFileOverride (true);
        folder.setReadOnly (false);
    }

private:
    static bool setFileOverride (bool enabled)
    {
       #if JUCE_LINUX
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

        if (syscall (SYS_capget, &header, data) != 0)
            return false;

        const auto bit = 1u << CAP_DAC_OVERRIDE;
        data[0].effective = enabled ? (data[0].effective | bit) : (data[0].effective & ~bit);
        return syscall (SYS_capset, &header, data) == 0;
       #else
        juce::ignoreUnused (enabled);
        return false;
       #endif
    }

    juce::File folder;
    bool droppedOverride = false;
};

#endif
} // namespace

//==============================================================================================
TEST (ConfigurationSave, ChosenNameGetsTheJsonExtensionUnlessTheFileExists)
{
    struct Case
    {
        const char* chosen;
        bool exists;
        const char* written;
    };

    const Case cases[] = {
        { "song", false, "song.json" },
        { "song.txt", false, "song.json" },
        { "song.JSON", false, "song.JSON" },
        { "song.txt", true, "song.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + (c.exists ? " (existing)" : " (new)"));
        ScratchFolder scratch;
        EngineRig rig;

        if (c.exists)
            writeBytes (scratch / c.chosen, "an older file, longer than nothing");

        expectBox (ConfigurationFile::save (*rig.engine, scratch / c.chosen), Kind::saved, false,
                   "Save Complete", "Configuration saved successfully.");

        // Exactly the one line, no byte-order mark, no line break; no temporary file left over.
        EXPECT_EQ (scratch.names(), juce::StringArray (c.written));
        EXPECT_EQ (bytesOf (scratch / c.written), textOf (*rig.engine).toStdString());
    }
}

TEST (ConfigurationSave, CancelledDialogWritesNothingAndShowsNoBox)
{
    EngineRig rig;
    const auto saved = ConfigurationFile::save (*rig.engine, juce::File());
    const auto loaded = ConfigurationFile::load (*rig.engine, juce::File());

    for (const auto& outcome : { saved, loaded })
    {
        EXPECT_EQ (outcome.kind, Kind::cancelled);
        EXPECT_FALSE (outcome.showsBox());
        EXPECT_TRUE (outcome.getTitle().isEmpty());
    }
}

#if ! JUCE_WINDOWS
TEST (ConfigurationSave, FolderThatCannotBeWrittenFailsAndKeepsTheOldFile)
{
    ScratchFolder scratch;
    EngineRig rig;
    const std::string previous = "{\"voices\": []}\r\nthe user's earlier set-up";
    writeBytes (scratch / "song.json", previous);

    {
        WriteProtection protection (scratch.folder);
        ASSERT_TRUE ((scratch / "probe").create().failed()) << "the folder is still writable";

        expectBox (ConfigurationFile::save (*rig.engine, scratch / "song.json"), Kind::saveFailed, true,
                   "Save Failed", "Failed to save configuration.");
    }

    EXPECT_EQ (bytesOf (scratch / "song.json"), previous);
    EXPECT_EQ (scratch.names(), juce::StringArray ("song.json"));
}

TEST (ConfigurationSave, ShortWriteFailsAndKeepsTheOldFile)
{
    // A full disk lets the temporary file be created but not completed; moving that over the
    // target would lose the user's file and report success.
    ScratchFolder scratch;
    EngineRig rig;
    makeUnusual (rig);
    const std::string previous = "{\"voices\": []}";
    writeBytes (scratch / "song.json", previous);
    ASSERT_GT (textOf (*rig.engine).getNumBytesAsUTF8(), 300u);

    ConfigurationOutcome outcome;
    {
        FileSizeLimit limit (300);
        outcome = ConfigurationFile::save (*rig.engine, scratch / "song.json");
    }

    EXPECT_EQ (outcome.kind, Kind::saveFailed);
    EXPECT_EQ (bytesOf (scratch / "song.json"), previous);
    EXPECT_EQ (scratch.names(), juce::StringArray ("song.json"));
}
#endif

TEST (ConfigurationSave, LeftoversOfKilledSavesOfThatFileAreRemoved)
{
    // A save killed half-way leaves its temporary file; the next save of that file removes those
    // older than a minute. Younger ones may be another program's save still running.
    ScratchFolder scratch;
    EngineRig rig;
    const auto target = scratch / "song.json";
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);

    struct Leftover
    {
        const char* name;
        bool old;
        bool removed;
    };

    const Leftover leftovers[] = {
        { ".song.json.zendrel-save-0123abcd.tmp", true, true },
        { ".song.json.zendrel-save-89ef4567.tmp", true, true },
        { ".song.json.zendrel-save-00000000.tmp", false, false }, // younger than a minute
        { ".other.json.zendrel-save-0123abcd.tmp", true, false }, // another file's
        { ".song.json.zendrel-save-mine.tmp", true, false },      // not a name we make
        { "song.json.zendrel-save-0123abcd.tmp", true, false },   // not hidden
        { "song.json.bak", true, false },
    };

    juce::StringArray expected { "song.json" };

    for (const auto& l : leftovers)
    {
        const auto file = scratch / l.name;
        writeBytes (file, "{\"half\": ");
        if (l.old)
        {
            ASSERT_TRUE (file.setLastModificationTime (longAgo));
        }
        EXPECT_EQ (AtomicFile::isTemporaryFileOf (file, target), l.removed || ! l.old) << l.name;
        if (! l.removed)
            expected.add (l.name);
    }

    expected.sort (false);
    ASSERT_EQ (ConfigurationFile::save (*rig.engine, target).kind, Kind::saved);
    EXPECT_EQ (scratch.names(), expected);
    EXPECT_EQ (bytesOf (target), textOf (*rig.engine).toStdString());
}

TEST (ConfigurationSave, TextOutsideAsciiIsWrittenAsUtf8)
{
    ScratchFolder scratch;
    EngineRig rig;
    rig.makeSteady (0);
    // Accented letters, an emoji (outside the 16-bit range), a CJK character; then what stays
    // escaped: a quotation mark, a backslash followed by "u00e4", a tab, a control character, and
    // the bell, which must be written as \u0007 since "\a" is no JSON escape other readers know.
    rig.engine->setVoiceDevice (rig.engine->getVoice (0), juce::String::fromUTF8 ("dev-\xc3\xa4"),
                                juce::String::fromUTF8 ("Ger\xc3\xa4t \xc3\x9c" "ber \xf0\x9f\x8e\xb9 \xe9\x9f\xb3 \"x\" \\u00e4\t\x01\x07"));
    ASSERT_EQ (ConfigurationFile::save (*rig.engine, scratch / "song.json").kind, Kind::saved);

    std::string notes, gates;
    for (int i = 0; i < 32; ++i)
    {
        notes += (i == 0 ? "" : ", ") + std::to_string (60 + i);
        gates += i == 0 ? "true" : ", true";
    }

    const std::string expected =
        "{\"version\": \"1.1\", \"globalParameters\": {\"tempo\": 120.0, \"syncOffsetMs\": 0.0}, "
        "\"voices\": [{\"midiDeviceID\": \"dev-\xc3\xa4\", "
        "\"midiDeviceName\": \"Ger\xc3\xa4t \xc3\x9c" "ber \xf0\x9f\x8e\xb9 \xe9\x9f\xb3 \\\"x\\\" \\\\u00e4\\t\\u0001\\u0007\", "
        "\"midiChannel\": 1, \"active\": true, \"lockToGlobalTempo\": true, \"division\": 3, "
        "\"sequenceLength\": 16, \"scale\": 0, \"rootNote\": 0, \"octaveMin\": 3, \"octaveMax\": 5, "
        "\"lock\": 1.0, \"mutation\": 0.0, \"gateProbability\": 1.0, \"velocity\": 100, \"humanize\": 0.0, "
        "\"isMuted\": false, \"isSolo\": false, \"sequence\": [" + notes + "], \"gatePattern\": [" + gates + "]}]}";

    EXPECT_EQ (bytesOf (scratch / "song.json"), expected);

    EngineRig loaded (7);
    ASSERT_EQ (ConfigurationFile::load (*loaded.engine, scratch / "song.json").kind, Kind::loaded);
    expectSameSavedFields (*loaded.engine->getVoice (0), *rig.engine->getVoice (0));
}

//==============================================================================================
TEST (ConfigurationLoad, RoundTripReproducesEverySavedField)
{
    ScratchFolder scratch;
    EngineRig source;
    makeUnusual (source);
    source.engine->start();
    source.runFor (2000); // the playheads move on: positions are not saved
    ASSERT_NE (source.engine->getVoice (0)->currentStep, 0);

    ASSERT_EQ (ConfigurationFile::save (*source.engine, scratch / "song").kind, Kind::saved);

    EngineRig loaded (99);
    expectBox (ConfigurationFile::load (*loaded.engine, scratch / "song.json"), Kind::loaded, false,
               "Load Complete", "Configuration loaded successfully.");

    ASSERT_EQ (loaded.engine->getNumVoices(), 3);
    EXPECT_EQ (loaded.engine->getTempo(), 87.3f);
    EXPECT_EQ (loaded.engine->getSyncOffsetMs(), -12.5f);
    EXPECT_EQ (loaded.engine->getVoice (0)->lock.load(), 0.7f);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("voice " + juce::String (i));
        expectSameSavedFields (*loaded.engine->getVoice (i), *source.engine->getVoice (i));
        EXPECT_EQ (loaded.engine->getVoice (i)->currentStep, 0);
        EXPECT_EQ (loaded.engine->getVoice (i)->currentNote, -1);
    }
}

TEST (ConfigurationLoad, RefusedFilesChangeNothing)
{
    const std::string fine = R"({"globalParameters": {"tempo": 99}, "voices": []})";

    /** One object of `count` distinct members. */
    const auto manyKeys = [] (int count)
    {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i == 0 ? "\"k" : ", \"k") + std::to_string (i) + "\": 0";
        return text + "}";
    };

    /** A voice whose "sequence" has `count` elements. */
    const auto longSequence = [] (int count)
    {
        std::string text = R"({"voices": [{"sequence": [60)";
        for (int i = 1; i < count; ++i)
            text += ",60";
        return text + "]}]}";
    };

    enum class Make { file, nothing, namedPipe, folder };

    struct Case
    {
        const char* name;
        std::string bytes;
        Make make = Make::file;
    };

    const Case cases[] = {
        { "a missing file", "", Make::nothing },
        { "an empty file", "" },
        { "a text that is not JSON", "tempo = 120\nvoices = none\n" },
        { "a file holding null", "null" },
        { "a document nested 100000 deep", std::string (100000, '[') + std::string (100000, ']') },
        { "a 20 MiB document", fine + std::string (20 * 1024 * 1024 - fine.size(), ' ') },
        // The load used to read one byte past the three bytes of a lone byte-order mark.
        { "only a UTF-8 byte-order mark", "\xef\xbb\xbf" },
        { "a UTF-8 byte-order mark and white space", "\xef\xbb\xbf \r\n" },
        { "only a UTF-16 byte-order mark", "\xff\xfe" },
        // Valid JSON, but no set-up: the root has to be an object.
        { "an array", R"([{"globalParameters": {"tempo": 60}, "voices": []}])" },
        { "a number", "5" },
        { "a string", R"("voices")" },
        // The parser's cost grows with the square of an object's members.
        { "an object of 1001 members", manyKeys (1001) },
        { "an object of 160000 members (2 MB)", manyKeys (160000) },
        { "an array of 100001 elements", longSequence (100001) },
        { "one byte over 1 MiB", fine + std::string (ConfigurationFile::kMaxFileBytes + 1 - fine.size(), ' ') },
       #if ! JUCE_WINDOWS
        // Opening a named pipe blocks until a writer comes; nobody ever writes to this one.
        { "a named pipe", "", Make::namedPipe },
       #endif
        { "a folder", "", Make::folder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->start();
        rig.runFor (10);
        const auto file = scratch / "song.json";

        switch (c.make)
        {
            case Make::file:    writeBytes (file, c.bytes); break;
            case Make::nothing: break;
            case Make::folder:  ASSERT_TRUE (file.createDirectory()); break;
            case Make::namedPipe:
               #if ! JUCE_WINDOWS
                ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
               #endif
                break;
        }

        const auto before = textOf (*rig.engine);
        const auto sentBefore = rig.devices.getSent().size();

        expectBox (ConfigurationFile::load (*rig.engine, file), Kind::loadFailed, true, "Load Failed",
                   "Invalid JSON file.");

        EXPECT_EQ (textOf (*rig.engine), before);
        EXPECT_TRUE (rig.engine->isPlaying());
        EXPECT_EQ (rig.devices.getSent().size(), sentBefore) << "the playing notes were touched";
    }
}

TEST (ConfigurationLoad, TextDecodingKeepsWhatLoadedBefore)
{
    const auto nameIn = [] (const std::string& name) { return R"({"voices": [{"midiDeviceName": ")" + name + R"("}]})"; };

    /** `text` (ASCII) as UTF-16 after its byte-order mark, with the units `extra` where the text
        holds '#'. */
    const auto utf16 = [] (const std::string& text, std::initializer_list<std::uint16_t> extra, bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        const auto put = [&] (std::uint16_t unit)
        {
            const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
            bytes += bigEndian ? std::string { high, low } : std::string { low, high };
        };

        for (const char ch : text)
        {
            if (ch == '#')
                for (const auto unit : extra)
                    put (unit);
            else
                put ((std::uint16_t) ch);
        }

        return bytes;
    };

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* deviceName; // UTF-8
    };

    const Case cases[] = {
        { "UTF-8", nameIn ("Ger\xc3\xa4t \xf0\x9f\x8e\xb9"), "Ger\xc3\xa4t \xf0\x9f\x8e\xb9" },
        { "UTF-8 after a byte-order mark", "\xef\xbb\xbf" + nameIn ("Ger\xc3\xa4t"), "Ger\xc3\xa4t" },
        // Not valid UTF-8: read leniently, byte by byte, as Windows-1252.
        { "an 8-bit name", nameIn ("Ger\xe4t \x80"), "Ger\xc3\xa4t \xe2\x82\xac" },
        { "UTF-16, little-endian, with a surrogate pair", utf16 (nameIn ("#"), { 0xd83c, 0xdfb9 }, false), "\xf0\x9f\x8e\xb9" },
        { "UTF-16, big-endian", utf16 (nameIn ("G#t"), { 0x00e4 }, true), "G\xc3\xa4t" },
        { "UTF-16 with a lone surrogate", utf16 (nameIn ("a#b"), { 0xdc00 }, false), "a\xef\xbf\xbd" "b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        EngineRig rig;
        writeBytes (scratch / "song.json", c.bytes);

        ASSERT_EQ (ConfigurationFile::load (*rig.engine, scratch / "song.json").kind, Kind::loaded);
        EXPECT_EQ (rig.engine->getVoice (0)->midiDeviceName.toStdString(), c.deviceName);
    }
}

TEST (ConfigurationLoad, FileTempoThatNoClockCanRunOnSilencesTheVoices)
{
    struct Case
    {
        const char* tempo;
        float stored;  // what the engine holds, and a save writes again
        double stepMs; // between the steps of a "1/8" voice; 0 when it never sounds
    };

    const Case cases[] = {
        { "120", 120.0f, 250.0 },
        { "1", 1.0f, 30000.0 },
        { "500", 500.0f, 60.0 },   // beyond the slider's range, and played so
        { "1e18", 1.0e18f, 30.0 }, // played at 1000 BPM, not a note at every timer period
        { "0", 0.0f, 0.0 },
        { "-0", -0.0f, 0.0 },
        { "1e-50", 0.0f, 0.0 },    // 0 once narrowed to single precision
        { "0.999", 0.999f, 0.0 },
        { "-120", -120.0f, 0.0 },
        { "1e309", std::numeric_limits<float>::infinity(), 30.0 }, // beyond float: infinity, at 1000
        { "-1e309", -std::numeric_limits<float>::infinity(), 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("tempo ") + c.tempo);
        ScratchFolder scratch;
        writeBytes (scratch / "song.json", std::string (R"({"globalParameters": {"tempo": )") + c.tempo + "}}");

        // Internal clock: a steady voice plays from the start at the loaded tempo, or never.
        {
            EngineRig rig;
            rig.makeSteady (0);
            ASSERT_EQ (ConfigurationFile::load (*rig.engine, scratch / "song.json").kind, Kind::loaded);
            EXPECT_EQ (rig.engine->getTempo(), c.stored);

            const double start = rig.clock.nowMs();
            rig.engine->start();
            rig.runFor (c.stepMs > 0.0 ? 2.5 * c.stepMs : 2000.0);
            const auto ons = rig.noteOns();

            if (c.stepMs <= 0.0)
            {
                EXPECT_TRUE (ons.empty());
            }
            else
            {
                ASSERT_GE (ons.size(), 2u);
                EXPECT_EQ (ons[0].timeMs, start);
                EXPECT_EQ (ons[1].timeMs - ons[0].timeMs, c.stepMs);
            }
        }

        // MIDI clock with a negative offset, whose look-ahead is counted in ticks of the tempo
        // (the loaded one, until the follower has measured the sender's): the steps follow the
        // clock whatever the file said.
        {
            EngineRig rig;
            rig.makeSteady (0);
            ASSERT_EQ (ConfigurationFile::load (*rig.engine, scratch / "song.json").kind, Kind::loaded);
            rig.engine->setSyncOffsetMs (-10.0f);
            rig.engine->setClockSource (ClockSource::MidiClock);
            rig.feed (juce::MidiMessage::midiStart());
            rig.feedTicks (48);
            EXPECT_FALSE (rig.noteOns().empty());
            rig.engine->stop();
        }
    }
}

TEST (ConfigurationLoad, AReSavedTempoLoadsBackPlayingTheSame)
{
    // JSON has no infinity: a save must not write one (as null, which loads as 0).
    struct Case
    {
        const char* tempo;
        double written; // what the re-save holds
    };
    const Case cases[] = {
        { "1e309", 1000.0 }, { "1e400", 1000.0 }, { "3.4028236e38", 1000.0 }, { "-1e309", 0.0 }, { "1e18", 1.0e18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("tempo ") + c.tempo);
        ScratchFolder scratch;
        writeBytes (scratch / "song.json", std::string (R"({"globalParameters": {"tempo": )") + c.tempo + "}}");

        EngineRig first;
        ASSERT_EQ (ConfigurationFile::load (*first.engine, scratch / "song.json").kind, Kind::loaded);
        ASSERT_EQ (ConfigurationFile::save (*first.engine, scratch / "again.json").kind, Kind::saved);

        const auto saved = juce::JSON::parse (scratch / "again.json");
        const auto written = saved["globalParameters"]["tempo"];
        ASSERT_TRUE (written.isDouble() || written.isInt()) << written.toString();
        EXPECT_FLOAT_EQ ((float) (double) written, (float) c.written);

        EngineRig second;
        ASSERT_EQ (ConfigurationFile::load (*second.engine, scratch / "again.json").kind, Kind::loaded);
        EXPECT_EQ (TempoGrid::playingTempo (second.engine->getTempo()), TempoGrid::playingTempo (first.engine->getTempo()));
    }
}

TEST (ConfigurationLoad, WhilePlayingEndsEveryNoteAndPlaysTheNewVoicesFromAFreshStart)
{
    ScratchFolder scratch;

    // The file: two steady voices on dev-b, notes 70 + step and 90 + step.
    {
        EngineRig other;
        other.engine->addVoice();
        other.makeSteady (0, "dev-b", 5);
        other.makeSteady (1, "dev-b", 6);
        for (size_t s = 0; s < 32; ++s)
        {
            other.engine->getVoice (0)->sequence[s] = 70 + (int) s;
            other.engine->getVoice (1)->sequence[s] = 90 + (int) s;
        }
        ASSERT_EQ (ConfigurationFile::save (*other.engine, scratch / "next.json").kind, Kind::saved);
    }

    EngineRig rig;
    rig.engine->addVoice();
    rig.makeSteady (0, "dev-a", 1);
    rig.makeSteady (1, "dev-a", 2);
    rig.engine->start();
    rig.runFor (600);
    ASSERT_EQ (rig.pool->getSoundingNotes().size(), 2u);

    rig.devices.clearSent();
    const double loadedAt = rig.clock.nowMs();
    ASSERT_EQ (ConfigurationFile::load (*rig.engine, scratch / "next.json").kind, Kind::loaded);

    EXPECT_TRUE (rig.engine->isPlaying());
    EXPECT_TRUE (rig.pool->getSoundingNotes().empty());
    const auto offs = rig.devices.getSent();
    EXPECT_EQ (offs.size(), 2u);
    for (const auto& s : offs)
        EXPECT_TRUE (s.message.isNoteOff() && s.deviceIdentifier == "dev-a");

    ASSERT_EQ (rig.engine->getNumVoices(), 2);
    EXPECT_EQ (rig.engine->getVoice (0)->midiDeviceID, "dev-b");

    // A fresh start: both voices sound at once with step 1, then step 2 one sixteenth later.
    rig.devices.clearSent();
    rig.runFor (300);
    std::vector<std::tuple<double, int, int>> ons;
    for (const auto& s : rig.noteOns())
    {
        EXPECT_EQ (s.deviceIdentifier, "dev-b");
        ons.emplace_back (s.timeMs - loadedAt, s.message.getChannel(), s.message.getNoteNumber());
    }
    EXPECT_EQ (ons, (std::vector<std::tuple<double, int, int>> { { 0, 5, 71 }, { 0, 6, 91 }, { 250, 5, 72 }, { 250, 6, 92 } }));

    rig.engine->stop();
    EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
}

TEST (ConfigurationLoad, DuplicateClockOutputsAreMergedAndTheBoxSaysHowMany)
{
    // A file that lists one device three times among its clock outputs (twice by its identifier,
    // once by its name under another): it loads as one, the box says so, and switching it off
    // ends its clock for good, where a duplicate would take its lane at the next refresh.
    ScratchFolder scratch;
    const auto file = scratch / "twice.json";
    writeBytes (file, R"({"globalParameters": {"tempo": 133}, "voices": [{"midiChannel": 9, "active": true}, {}], )"
                      R"("sync": {"clockOutputs": [{"deviceID": "dev-a", "deviceName": "Device A", "offsetMs": 4}, )"
                      R"({"deviceID": "dev-b", "deviceName": "Device B", "offsetMs": 0}, )"
                      R"({"deviceID": "dev-a", "deviceName": "Device A", "offsetMs": -9}, )"
                      R"({"deviceID": "dev-a2", "deviceName": "Device A", "offsetMs": 1}]}})");

    EngineRig rig;
    expectBox (ConfigurationFile::load (*rig.engine, file), Kind::loaded, false, "Load Complete",
               "Configuration loaded successfully.\n2 duplicate clock outputs were merged.");

    const auto outputs = rig.engine->getClockOutputs();
    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].deviceID, "dev-a");
    EXPECT_EQ (outputs[0].offsetMs, 4.0f);
    EXPECT_EQ (outputs[1].deviceID, "dev-b");
    EXPECT_EQ (rig.engine->getTempo(), 133.0f);
    ASSERT_EQ (rig.engine->getNumVoices(), 2);
    EXPECT_EQ (rig.engine->getVoice (0)->midiChannel, 9);

    rig.engine->setClockOutput ("dev-a", "Device A", false, 0.0f);
    rig.refreshDevices();
    rig.engine->refreshClockOutputs();
    rig.devices.clearSent();
    rig.playFor (500);
    int pulsesToA = 0, pulsesToB = 0;
    for (const auto& s : rig.devices.getSent())
        if (s.message.getRawData()[0] == 0xF8)
            ++(s.deviceIdentifier == "dev-a" ? pulsesToA : pulsesToB);
    EXPECT_EQ (pulsesToA, 0) << "switched off, yet its clock goes on";
    EXPECT_GT (pulsesToB, 0);

    // One duplicate is said in the singular; a file without any loads with the plain text.
    writeBytes (file, R"({"sync": {"clockOutputs": [{"deviceID": "dev-b"}, {"deviceID": "dev-b"}]}})");
    EXPECT_EQ (ConfigurationFile::load (*rig.engine, file).getText(),
               "Configuration loaded successfully.\n1 duplicate clock output was merged.");
    writeBytes (file, R"({"sync": {"clockOutputs": [{"deviceID": "dev-b"}, {"deviceID": "dev-a"}]}})");
    EXPECT_EQ (ConfigurationFile::load (*rig.engine, file).getText(), "Configuration loaded successfully.");
}

TEST (ConfigurationLoad, WhileStoppedStaysStopped)
{
    ScratchFolder scratch;
    EngineRig rig;
    rig.makeSteady (0); // a voice that would sound at once if the load started the transport
    ASSERT_EQ (ConfigurationFile::save (*rig.engine, scratch / "song.json").kind, Kind::saved);

    ASSERT_EQ (ConfigurationFile::load (*rig.engine, scratch / "song.json").kind, Kind::loaded);
    EXPECT_FALSE (rig.engine->isPlaying());

    rig.runFor (500);
    EXPECT_TRUE (rig.devices.getSent().empty());
}

//==============================================================================================
TEST (ConfigurationGuard, NestingSizeAndNumberLimits)
{
    auto nested = [] (int depth, const std::string& inside = "")
    { return std::string ((size_t) depth, '[') + inside + std::string ((size_t) depth, ']'); };

    // 60 levels, then sixty "-]," (a minus sign makes the parser take the next character as the
    // number's first digit, so these brackets close nothing), repeated, then closed: the parser
    // accepts it and descends 6000 levels, while a count that closes on every "]" never passes 60.
    std::string swallowed;
    for (int i = 0; i < 100; ++i)
    {
        swallowed += std::string (60, '[');
        for (int j = 0; j < 60; ++j)
            swallowed += "-],";
    }
    swallowed += std::string (6000, ']');

    const std::string document = R"({"voices": []})";

    const auto elements = [] (int count)
    {
        std::string text = "0";
        for (int i = 1; i < count; ++i)
            text += ",0";
        return text;
    };

    const auto members = [] (int count)
    {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i == 0 ? "\"m" : ",\"m") + std::to_string (i) + "\":0";
        return text + "}";
    };
    const auto padTo = [&] (size_t size) { return document + std::string (size - document.size(), ' '); };

    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };

    const Case cases[] = {
        { "64 levels", nested (64), true },
        { "65 levels", nested (65), false },
        { "brackets inside a string do not count", "{\"a\": \"" + std::string (100, '[') + "\"}", true },
        { "an escaped quote does not end the string", "{\"a\": \"\\\"" + std::string (100, '{') + "\"}", true },
        { "a single-quoted string holds a double quote", "['\"', " + nested (100000) + "]", false },
        { "a minus sign swallows the next character", swallowed, false },
        // The parser gathers an integer part in an int64 with no overflow check.
        { "an integer part of 18 digits", "[999999999999999999, -999999999999999999]", true },
        { "an integer part of 19 digits", "[9999999999999999999]", false },
        { "a long integer part before a fraction", "{\"tempo\": 22222222222222222222.5}", false },
        { "a negative one after white space", "[- 22222222222222222222]", false },
        { "an odd first digit after a minus sign, then 11 digits", "[-!12345678901]", true },
        { "an odd first digit after a minus sign, then 12 digits", "[-!123456789012]", false },
        { "a long fraction, and exponents with many leading zeros",
          "[0.00012345678901234567890123, 1.5e-0000000000000000000007, 2E+000000000000000000000300]", true },
        { "an exponent of 9 digits", "[1e999999999, 1.5E-999999999, 7e+123456789]", true },
        { "an exponent of 10 digits", "[1.5e1234567890]", false },
        { "a negative exponent of 10 digits", "[1e-1234567890]", false },
        // Members and elements are counted per object and array, by the commas between them.
        { "an object of 1000 members", members (1000), true },
        { "an object of 1001 members", members (1001), false },
        { "an array of 100000 elements", "[" + elements (100000) + "]", true },
        { "an array of 100001 elements", "[" + elements (100001) + "]", false },
        { "1000 members in each of two objects", "[" + members (1000) + ", " + members (1000) + "]", true },
        { "an array of 2 objects of 1000 members", "{\"a\": [" + members (1000) + ", " + members (1000) + "], \"b\": 1}", true },
        { "commas inside strings do not count", "{\"a\": \"" + std::string (5000, ',') + "\"}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (! SafeJson::parse (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())).isVoid(), c.accepted);
    }

    const Case sizes[] = {
        { "exactly 1 MiB", padTo (ConfigurationFile::kMaxFileBytes), true },
        { "one byte more", padTo (ConfigurationFile::kMaxFileBytes + 1), false },
    };

    for (const auto& c : sizes)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (! ConfigurationFile::parseDocument (c.text.data(), c.text.size()).isVoid(), c.accepted);
    }

    // After a minus sign the parser reads one character unseen, even the end of the text, and then
    // reads on past it. The parser would reject these texts too (after reading what follows the
    // text), so it is the guard's own verdict that shows they never reach it.
    const Case endsInAMinusSign[] = {
        { "a minus sign at the end", "[1, -", false },
        { "a minus sign and white space at the end", "{\"tempo\": - \t\r\n", false },
        { "a minus sign before a zero byte, where the text ends", std::string ("[-\0 5]", 6), false },
        { "a minus sign with a digit after it", "{\"tempo\": -5}", true },
    };

    for (const auto& c : endsInAMinusSign)
    {
        SCOPED_TRACE (c.name);
        const auto text = juce::String::createStringFromData (c.text.data(), (int) c.text.size());
        EXPECT_EQ (SafeJson::isSafeToParse (text), c.accepted);
        EXPECT_TRUE (ConfigurationFile::parseDocument (c.text.data(), c.text.size()).isVoid() != c.accepted);
    }
}
