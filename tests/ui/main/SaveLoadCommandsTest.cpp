// The Save and Load commands through the whole screen, with prepared files in place of the dialog.
#include "platform/DocumentsFolder.h"
#include "tests/support/NoteLedger.h"
#include "tests/ui/main/ScreenRig.h"

#include <gtest/gtest.h>

namespace
{
/** A fresh folder for the test's files, removed with everything in it. */
struct ScratchFolder
{
    // A random Uuid in the name gives each instance a path of its own, so cases and parallel runs
    // never meet each other's files.
    ScratchFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zendrel-screen-" + juce::Uuid().toDashedString());
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    // Only builds the path and creates nothing, so a name with a missing parent folder, such as
    // "no-such-folder/song.json", can be given to provoke a failing save.
    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// The whole engine state as JSON on one line. One string comparison then covers every saved value,
// but the save test also compares it with the file's raw text, so the layout chosen here has to
// stay that of the saved file.
juce::String stateOf (SequencerEngine& engine) { return juce::JSON::toString (engine.getState(), true); }

/** Runs a command and waits until its dialog has been answered. */
void runCommand (ScreenRig& rig, void (MainComponent::*command)())
{
    // The count is taken before the command starts and compared with "greater than", so the helper
    // works for a second command on the same rig, whose count no longer starts at zero. A failed
    // wait ends only this helper; the calling test goes on to its own checks.
    const int answered = rig.dialogs.getAnswered();
    (rig.screen.get()->*command)();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.dialogs.getAnswered() > answered; }));
}

// Expects exactly one box since the rig was built, so a test that calls this for several cases
// needs a fresh rig for each. The size check is an ASSERT because the lines after it index the
// first box.
void expectBox (const ScreenRig& rig, juce::MessageBoxIconType icon, const char* title, const char* text)
{
    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].icon, icon);
    EXPECT_EQ (rig.dialogs.boxes[0].title, title);
    EXPECT_EQ (rig.dialogs.boxes[0].message, text);
}

/** Loads `text` through the Load command, from a file of its own. */
void loadDocument (ScreenRig& rig, const juce::String& text)
{
    ScratchFolder scratch;
    const auto file = scratch / "loaded.json";
    ASSERT_TRUE (file.replaceWithText (text));
    // The file has to be prepared before the command runs, because the dialog is answered with it
    // while runCommand waits. The scratch folder is deleted when this helper returns, so the file
    // is gone by the time the caller checks the result.
    rig.dialogs.prepareFile (file);
    runCommand (rig, &MainComponent::loadConfiguration);
}

/** A document like the program writes, with the given global values and `voices` voices. */
juce::String documentWith (double tempo, double syncOffsetMs, int voices)
{
    juce::String text = R"({"version":"1.0","globalParameters":{"tempo":)" + juce::String (tempo)
                        + R"(,"syncOffsetMs":)" + juce::String (syncOffsetMs) + R"(},"voices":[)";
    // The comma goes in front of each voice but the first, so zero voices leave a valid empty
    // array. With three voices the channels are 1, 2 and 3, all on "out-1", the output the rig
    // lists by default.
    for (int i = 0; i < voices; ++i)
        text << (i > 0 ? "," : "") << R"({"midiChannel":)" << (i + 1)
             << R"(,"midiDeviceID":"out-1","midiDeviceName":"Synth A"})";
    return text + "]}";
}
} // namespace

TEST (SaveLoadCommands, DialogsAskForJsonFilesInTheDocumentsFolder)
{
    ScreenRig rig;
    runCommand (rig, &MainComponent::saveConfiguration);
    runCommand (rig, &MainComponent::loadConfiguration);

    ASSERT_EQ (rig.dialogs.requests.size(), 2u);
    // In the order of the two commands above, since the requests are recorded on one rig.
    const struct
    {
        const char* title;
        bool saving;
    } expected[] = { { "Save Configuration", true }, { "Load Configuration", false } };

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (rig.dialogs.requests[i].title, expected[i].title);
        EXPECT_EQ (rig.dialogs.requests[i].saving, expected[i].saving);
        EXPECT_EQ (rig.dialogs.requests[i].filter, "*.json");
        const auto documents = platform::getDocumentsFolder();
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // The expected folder is worked out on the machine running the test: where the documents
        // folder does not exist, the dialog has to start in the home folder instead.
        EXPECT_EQ (rig.dialogs.requests[i].folder, documents.isDirectory() ? documents : home);
        // No name is proposed; where the system's save dialog would offer the folder's name
        // (zenity, kdialog), JUCE's own browser asks instead.
        EXPECT_EQ (rig.dialogs.requests[i].proposedName, juce::String());
        // Only saving can give up the system dialog. Where native save dialogs name their folder,
        // the save row expects false and the load row still expects true; elsewhere both expect
        // true.
        EXPECT_EQ (rig.dialogs.requests[i].systemDialog,
                   ! (expected[i].saving && platform::nativeSaveDialogNamesItsFolder()));
    }

    // Both were cancelled: nothing shown.
    EXPECT_TRUE (rig.dialogs.boxes.empty());
}

TEST (SaveLoadCommands, SaveWritesTheSetUpAndReportsTheOutcome)
{
    ScratchFolder scratch;

    struct Case
    {
        // What the user picks, and where the document must end up. An empty `written` marks a case
        // that leaves no file to read.
        juce::File chosen;
        juce::File written;
        juce::MessageBoxIconType icon;
        const char* title;
        const char* text;
    };
    // A name without an extension gets ".json" and another extension is replaced by it, so "song"
    // and "song.txt" both end as "song.json". The last case cannot be written because its parent
    // folder does not exist.
    const Case cases[] = {
        { scratch / "song", scratch / "song.json", juce::MessageBoxIconType::InfoIcon, "Save Complete",
          "Configuration saved successfully." },
        { scratch / "song.txt", scratch / "song.json", juce::MessageBoxIconType::InfoIcon, "Save Complete",
          "Configuration saved successfully." },
        { scratch / "no-such-folder/song.json",
          {},
          juce::MessageBoxIconType::WarningIcon,
          "Save Failed",
          "Failed to save configuration." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        ScreenRig rig;
        rig.screen->getEngine().setTempo (97.0f);
        rig.dialogs.prepareFile (c.chosen);
        runCommand (rig, &MainComponent::saveConfiguration);

        expectBox (rig, c.icon, c.title, c.text);
        if (c.written != juce::File())
        {
            EXPECT_EQ (c.written.loadFileAsString(), stateOf (rig.screen->getEngine()));
        }
    }
}

TEST (SaveLoadCommands, LoadWhilePlayingEndsEveryNoteAndPlaysOnFromAFreshStart)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    engine.setVoiceDevice (engine.getVoice (0), "out-1", "Synth A");
    // triggerClick only posts the click, so the messages have to be delivered before the engine is
    // playing.
    rig.child<juce::Button> ("playButton").triggerClick();
    rig.settle();
    ASSERT_TRUE (engine.isPlaying());
    // Nothing drives the engine in manual timer mode but these calls: 2000 steps of 1 ms play two
    // seconds, with the due work run at every millisecond rather than in one late burst.
    for (int ms = 0; ms < 2000; ++ms)
    {
        engine.runDueWork();
        rig.clock.advanceMs (1.0);
    }
    // Without a note sent before the load, the check for hung notes below would pass without
    // proving anything.
    ASSERT_GT (NoteLedger (rig.devices.getSent()).getNoteOnCount(), 0);

    loadDocument (rig, documentWith (90.0, -7.0, 3));

    expectBox (rig, juce::MessageBoxIconType::InfoIcon, "Load Complete", "Configuration loaded successfully.");
    // The ledger is built from everything sent since the rig started, so a note begun by the old
    // voice and never ended would show up here, although that voice has been replaced.
    EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());

    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (rig.playText(), "Pause");
    ASSERT_EQ (engine.getNumVoices(), 3);
    EXPECT_EQ (rig.child<VoiceListComponent> ("voiceList").getRows().size(), 3u);
    // The manual clock has not moved since the load, so the voices have had no time to leave their
    // first step.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) engine.getVoice (i)->currentStep, 0) << "voice " << i;

    EXPECT_EQ (rig.child<juce::Slider> ("tempoSlider").getValue(), 90.0);
    EXPECT_EQ (rig.child<juce::Slider> ("syncOffsetSlider").getValue(), -7.0);
    // The engine holds floats and the sliders doubles. 90 and -7 are exact in both, which is what
    // allows plain equality here.
    EXPECT_EQ (engine.getTempo(), 90.0f);
    EXPECT_EQ (engine.getSyncOffsetMs(), -7.0f);
}

TEST (SaveLoadCommands, LoadBoxNamesTheDevicesThatAreNotConnectedWithTheirVoices)
{
    // The rig lists "Synth A" (out-1) only. Each voice: identifier and name as the file keeps them.
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> voices;
        const char* extraLine; // after "Configuration loaded successfully."; empty for none
    };
    // A voice without a device is not reported. Voices count from 1 and are grouped by device
    // name, in order of first appearance: "out-7" and "out-8" share the name "Synth B" and give
    // voices 1, 3 and 5 together. A device without a name is shown by its identifier, as "out-9"
    // is.
    const Case cases[] = {
        { { { "out-1", "Synth A" }, { "", "" } }, "" },
        { { { "out-1", "Synth A" }, { "out-7", "Synth B" } }, "Not connected: Synth B (voice 2)." },
        { { { "out-7", "Synth B" }, { "out-1", "Synth A" }, { "out-7", "Synth B" }, { "out-9", "" },
            { "out-8", "Synth B" } },
          "Not connected: Synth B (voices 1, 3 and 5), out-9 (voice 4)." },
        { { { "out-2", "Synth A" } }, "" }, // moved: found by its name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extraLine);
        // The document holds voices only, with neither version nor global values, so this also
        // relies on such a file being accepted.
        juce::String text = R"({"voices":[)";
        for (size_t i = 0; i < c.voices.size(); ++i)
            text << (i > 0 ? "," : "") << R"({"midiDeviceID":")" << c.voices[i].first << R"(","midiDeviceName":")"
                 << c.voices[i].second << R"("})";

        ScreenRig rig;
        loadDocument (rig, text + "]}");
        // The line break belongs to the extra line: with nothing to report, the text must end
        // right after the first sentence.
        const juce::String expected = juce::String ("Configuration loaded successfully.")
                                      + (juce::String (c.extraLine).isEmpty() ? "" : "\n") + c.extraLine;
        expectBox (rig, juce::MessageBoxIconType::InfoIcon, "Load Complete", expected.toRawUTF8());
    }
}

TEST (SaveLoadCommands, LoadWhileStoppedStaysStopped)
{
    ScreenRig rig;
    loadDocument (rig, documentWith (133.0, 0.0, 2));

    expectBox (rig, juce::MessageBoxIconType::InfoIcon, "Load Complete", "Configuration loaded successfully.");
    EXPECT_FALSE (rig.screen->getEngine().isPlaying());
    EXPECT_EQ (rig.playText(), "Play");
    EXPECT_EQ (rig.screen->getEngine().getNumVoices(), 2);
    EXPECT_EQ (rig.child<VoiceListComponent> ("voiceList").getRows().size(), 2u);
}

TEST (SaveLoadCommands, TempoBeyondTheSliderIsKeptByTheEngineAndNotWrittenBack)
{
    ScreenRig rig;
    loadDocument (rig, documentWith (500.0, 0.0, 1));
    // Lets a housekeeping round pass over the mismatch, with the engine at 500 and the slider held
    // at its limit of 300. If the slider's value were sent back, the engine would read 300 below.
    rig.tick();

    EXPECT_EQ (rig.screen->getEngine().getTempo(), 500.0f);
    EXPECT_EQ (rig.child<juce::Slider> ("tempoSlider").getValue(), 300.0);
}

TEST (SaveLoadCommands, RefusedFilesShowInvalidJsonAndChangeNothing)
{
    ScratchFolder scratch;

    // An empty file, plain text, valid JSON whose top value is not an object (null, array, number,
    // string), and an object cut off in the middle.
    const char* contents[] = { "", "this is not json", "null", "[1, 2, 3]", "42", "\"a string\"", "{\"voices\": [" };

    for (const char* content : contents)
    {
        SCOPED_TRACE (content);
        const auto file = scratch / "refused.json";
        ASSERT_TRUE (file.replaceWithText (content));

        ScreenRig rig;
        auto& engine = rig.screen->getEngine();
        // The synchronous notification brings 111 to the engine before its state is taken as
        // `before`; a refused load then has to leave both the slider and the engine there.
        rig.child<juce::Slider> ("tempoSlider").setValue (111.0, juce::sendNotificationSync);
        const auto before = stateOf (engine);

        rig.dialogs.prepareFile (file);
        runCommand (rig, &MainComponent::loadConfiguration);

        expectBox (rig, juce::MessageBoxIconType::WarningIcon, "Load Failed", "Invalid JSON file.");
        EXPECT_EQ (stateOf (engine), before);
        EXPECT_EQ (rig.child<juce::Slider> ("tempoSlider").getValue(), 111.0);
    }

    // A file that does not exist is refused the same way.
    ScreenRig rig;
    rig.dialogs.prepareFile (scratch / "missing.json");
    runCommand (rig, &MainComponent::loadConfiguration);
    expectBox (rig, juce::MessageBoxIconType::WarningIcon, "Load Failed", "Invalid JSON file.");
}

TEST (SaveLoadCommands, CompletionAfterTheScreenIsGoneDoesNothing)
{
    ScratchFolder scratch;
    const auto file = scratch / "late.json";
    ASSERT_TRUE (file.replaceWithText (documentWith (90.0, 0.0, 1)));

    auto rig = std::make_unique<ScreenRig>();
    rig->dialogs.prepareFile (file);
    // Called directly, because runCommand would wait for the answer, and the screen has to be gone
    // before that comes.
    rig->screen->loadConfiguration();
    // Destroys the screen alone. The dialogs belong to the rig and live on to deliver the answer.
    rig->screen.reset();

    // Waiting for the answer makes sure the completion has really run before the absence of a box
    // is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig->dialogs.getAnswered() == 1; }));
    EXPECT_TRUE (rig->dialogs.boxes.empty());
}
