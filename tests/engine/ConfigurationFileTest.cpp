#include "engine/ConfigurationFile.h"
#include "engine/SafeJson.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"
#include "tests/support/VoicePatterns.h"

#include <gtest/gtest.h>

#include <string>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/resource.h>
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
/** A fresh folder for the test's files, removed with everything in it. Its name is unique across
    processes: ctest runs these tests side by side, and a name that is merely unused when it is
    chosen can be chosen by two of them at once. */
struct ScratchFolder
{
    ScratchFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zendrel-configuration-" + juce::Uuid().toDashedString());
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        folder.setReadOnly (false);
        folder.deleteRecursively();
    }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    /** The names of the files in the folder, hidden ones included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            result.add (f.getFileName());
        result.sort (false);
        return result;
    }

    juce::File folder;
};

juce::String textOf (const SequencerEngine& engine)
{
    return juce::JSON::toString (engine.getState(), true);
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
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

/** While it lives, no file of this process can grow beyond `bytes`: writes beyond it come up
    short, as on a full disk, instead of raising SIGXFSZ. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        auto limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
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

    struct Case
    {
        const char* name;
        std::string bytes;
        bool create = true;
    };

    const Case cases[] = {
        { "a missing file", "", false },
        { "an empty file", "" },
        { "a text that is not JSON", "tempo = 120\nvoices = none\n" },
        { "a file holding null", "null" },
        { "a document nested 100000 deep", std::string (100000, '[') + std::string (100000, ']') },
        { "a 20 MiB document", fine + std::string (20 * 1024 * 1024 - fine.size(), ' ') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        EngineRig rig;
        rig.makeSteady (0);
        rig.engine->start();
        rig.runFor (10);

        if (c.create)
            writeBytes (scratch / "song.json", c.bytes);

        const auto before = textOf (*rig.engine);
        const auto sentBefore = rig.devices.getSent().size();

        expectBox (ConfigurationFile::load (*rig.engine, scratch / "song.json"), Kind::loadFailed, true,
                   "Load Failed", "Invalid JSON file.");

        EXPECT_EQ (textOf (*rig.engine), before);
        EXPECT_TRUE (rig.engine->isPlaying());
        EXPECT_EQ (rig.devices.getSent().size(), sentBefore) << "the playing notes were touched";
    }
}

TEST (ConfigurationLoad, ArrayDocumentLoadsAndChangesNothing)
{
    ScratchFolder scratch;
    EngineRig rig;
    writeBytes (scratch / "list.json", R"([{"globalParameters": {"tempo": 60}, "voices": []}])");
    const auto before = textOf (*rig.engine);

    expectBox (ConfigurationFile::load (*rig.engine, scratch / "list.json"), Kind::loaded, false,
               "Load Complete", "Configuration loaded successfully.");
    EXPECT_EQ (textOf (*rig.engine), before);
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
        { "exactly 16 MiB", padTo (ConfigurationFile::kMaxFileBytes), true },
        { "one byte more", padTo (ConfigurationFile::kMaxFileBytes + 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = ConfigurationFile::parseDocument (c.text.data(), c.text.size());
        EXPECT_EQ (! result.isVoid(), c.accepted);
    }

    // After a minus sign the parser reads one character unseen, even the end of the text, and then
    // reads on past it. The parser would reject these texts too (after reading what follows the
    // text), so it is the guard's own verdict that shows they never reach it.
    const Case endsInAMinusSign[] = {
        { "a minus sign at the end", "[1, -", false },
        { "a minus sign and white space at the end", "{\"tempo\": - \t\r\n", false },
        { "a minus sign before a zero byte, where the text ends", std::string ("[-\0 5]", 6), false },
        { "a minus sign with a digit after it", "[-5]", true },
    };

    for (const auto& c : endsInAMinusSign)
    {
        SCOPED_TRACE (c.name);
        const auto text = juce::String::createStringFromData (c.text.data(), (int) c.text.size());
        EXPECT_EQ (SafeJson::isSafeToParse (text), c.accepted);
        EXPECT_TRUE (ConfigurationFile::parseDocument (c.text.data(), c.text.size()).isVoid() != c.accepted);
    }
}
