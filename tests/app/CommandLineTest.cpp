// `zendrel [--play] [--no-virtual-ports] [FILE]`: what the command line asks, and the screen doing it at start.
#include "app/CommandLine.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/main/ScreenRig.h"

#include <gtest/gtest.h>

// Feeds each argument list to CommandLine::parse with one fixed start folder, then compares the
// file, the three switches and whether an error text came back. The test creates none of the files
// it names, so the rows are about reading arguments, not about loading.
TEST (CommandLine, NamesOneSetUpFileAndWhetherToPlay)
{
    // Relative names are expected below this folder: "songs/a.json" becomes
    // /home/someone/music/songs/a.json, while "/tmp/b.json" stays as given.
    const auto start = juce::File ("/home/someone/music");
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        juce::File file;
        bool play, help, refused;
        // The default lets rows that don't concern virtual ports leave the last value out.
        bool virtualPorts = true;
    };
    // A bare "--" ends the options, so { "--", "--play" } names a file called "--play" and leaves
    // play false. With two files the first is still reported beside the error.
    const Case cases[] = {
        { "nothing", {}, {}, false, false, false },
        { "a relative file", { "songs/a.json" }, start.getChildFile ("songs/a.json"), false, false, false },
        { "an absolute file and --play", { "/tmp/b.json", "--play" }, juce::File ("/tmp/b.json"), true, false, false },
        { "--play first", { "--play", "c.json" }, start.getChildFile ("c.json"), true, false, false },
        { "--play alone", { "--play" }, {}, true, false, false },
        { "--help", { "--help" }, {}, false, true, false },
        { "-h", { "-h" }, {}, false, true, false },
        { "a file named like an option, after --",
          { "--", "--play" },
          start.getChildFile ("--play"),
          false,
          false,
          false },
        { "an unknown option", { "--loud" }, {}, false, false, true },
        { "--no-virtual-ports", { "--no-virtual-ports", "d.json" }, start.getChildFile ("d.json"), false, false, false,
          false },
        { "--no-virtual-ports after --: a file", { "--", "--no-virtual-ports" },
          start.getChildFile ("--no-virtual-ports"), false, false, false, true },
        { "two files", { "a.json", "b.json" }, start.getChildFile ("a.json"), false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parsed = CommandLine::parse (c.arguments, start);
        EXPECT_EQ (parsed.setUpFile, c.file);
        EXPECT_EQ (parsed.play, c.play);
        EXPECT_EQ (parsed.help, c.help);
        EXPECT_EQ (parsed.virtualPorts, c.virtualPorts);
        // Only the presence of an error is compared; its wording is printed when the check fails.
        EXPECT_EQ (parsed.error.isNotEmpty(), c.refused) << parsed.error;
    }
    // The display test looks for this same synopsis in the output of the started program, so a
    // change of wording affects both.
    EXPECT_TRUE (CommandLine::usage().contains ("zendrel [--play] [--no-virtual-ports] [FILE]"));
    EXPECT_TRUE (CommandLine::usage().contains ("--no-virtual-ports  make no MIDI ports of Zendrel's own"));
}

// Saves set-ups from short-lived screens, then hands each file to openAtStart on a new screen and
// checks the engine, the play button and the dialog boxes.
TEST (CommandLine, TheScreenOpensTheNamedSetUpAndPlaysIt)
{
    ScratchFolder scratch;
    const auto good = scratch / "three.json";
    {
        ScreenRig source;
        // Two voices on top of the first give the 3 expected below, and 87 differs from the
        // default 120, so a load that changed nothing would be noticed.
        source.screen->getEngine().addVoice();
        source.screen->getEngine().addVoice();
        source.screen->getEngine().setTempo (87.0f);
        ASSERT_EQ (ConfigurationFile::save (source.screen->getEngine(), good).kind, ConfigurationOutcome::Kind::saved);
    }
    const auto bad = scratch / "bad.json";
    ASSERT_TRUE (bad.replaceWithText ("{ not json"));
    const auto elsewhere = scratch / "elsewhere.json";
    {
        ScreenRig source;
        auto& engine = source.screen->getEngine();
        // Index 0 here is "voice 1" in the expected message, which gives the synth's name and not
        // its id.
        engine.setVoiceDevice (engine.getVoice (0), "ghost-1", "Ghost Synth");
        ASSERT_EQ (ConfigurationFile::save (engine, elsewhere).kind, ConfigurationOutcome::Kind::saved);
    }
    // Never written, so the path stays absent.
    const auto missing = scratch / "none.json";

    struct Case
    {
        const char* what;
        juce::File file;
        bool play;
        int voices;
        float tempo;
        // An empty title means no box is expected, and the message is then not compared.
        juce::String title, message; // the load's box, or none
    };
    const Case cases[] = {
        { "a set-up", good, false, 3, 87.0f, {}, {} },
        { "a set-up, played", good, true, 3, 87.0f, {}, {} },
        { "a bad file: its box, and the default set-up", bad, false, 1, 120.0f, "Load Failed", "Invalid JSON file." },
        { "a bad file, played: the default set-up plays", bad, true, 1, 120.0f, "Load Failed", "Invalid JSON file." },
        { "a missing file: named", missing, false, 1, 120.0f, "Load Failed",
          missing.getFullPathName() + " does not exist." },
        { "a set-up for absent synths says so, as Load does", elsewhere, false, 1, 120.0f, "Load Complete",
          "Configuration loaded successfully.\nNot connected: Ghost Synth (voice 1)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case keeps voices, playback and boxes of one row out of the next.
        ScreenRig rig;
        rig.screen->openAtStart (c.file, c.play);
        ScreenRig::settle();

        auto& engine = rig.screen->getEngine();
        EXPECT_EQ (engine.getNumVoices(), c.voices);
        EXPECT_EQ (engine.getTempo(), c.tempo);
        EXPECT_EQ (engine.isPlaying(), c.play);
        EXPECT_EQ (rig.playText(), c.play ? "Pause" : "Play");
        // An ASSERT, because boxes[0] is read below and must exist.
        ASSERT_EQ (rig.dialogs.boxes.size(), c.title.isNotEmpty() ? 1u : 0u) << "a plain success shows no box";
        if (c.title.isNotEmpty())
        {
            EXPECT_EQ (rig.dialogs.boxes[0].title, c.title);
            EXPECT_EQ (rig.dialogs.boxes[0].message, c.message);
        }
        engine.stop();
    }
}
