// The Capture button of the main screen: where it sits, and what pressing it gives.
#include "platform/DocumentsFolder.h"
#include "tests/support/ExternalMidiReaders.h"
#include "tests/ui/main/ScreenRig.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using Bounds = juce::Rectangle<int>;

/** Routes the first voice to the first output and plays for `ms` on the manual clock, as the
    engine's timer thread would. */
void play (ScreenRig& rig, double ms)
{
    auto& engine = rig.screen->getEngine();
    engine.setVoiceDevice (engine.getVoice (0), "out-1", "Synth A");
    engine.start();

    const double end = rig.clock.nowMs() + ms;
    while (rig.clock.nowMs() < end)
        rig.clock.setMs (std::min (end, std::max (engine.runDueWork(), rig.clock.nowMs() + 0.001)));
}

/** Presses Capture and answers its file dialog (if it opens one) with `answer`. */
void pressCapture (ScreenRig& rig, const juce::File& answer)
{
    rig.dialogs.prepareFile (answer);
    rig.child<juce::Button> ("captureButton").triggerClick();
    rig.settle(); // the click
    rig.settle(); // the dialog's answer
}
} // namespace

TEST (CaptureCommand, ButtonSitsLeftOfThePlayButtonWhileTheHeaderHasRoom)
{
    struct Case
    {
        int width;
        bool visible;
        Bounds bounds;
    };

    // The free part is the width less 1390 px; the button needs 70 and 24 on each side.
    const Case cases[] = {
        { 1700, true, { 1286, 14, 70, 28 } },
        { 2000, true, { 1586, 14, 70, 28 } },
        { 1508, true, { 1094, 14, 70, 28 } },
        { 1507, false, {} },
        { 1200, false, {} },
    };

    ScreenRig rig;
    auto& button = rig.child<juce::Button> ("captureButton");
    EXPECT_EQ (button.getButtonText(), "Capture");
    EXPECT_EQ (button.getTooltip(), "Save the last ten minutes that were played as a MIDI file");
    EXPECT_NE (dynamic_cast<KestrineDesign::FlatButton*> (&button), nullptr);

    for (const auto& c : cases)
    {
        rig.screen->setSize (c.width, 700);
        EXPECT_EQ (button.isVisible(), c.visible) << c.width << " wide";
        if (c.visible)
        {
            EXPECT_EQ (button.getBounds(), c.bounds) << c.width << " wide";
        }
    }
}

TEST (CaptureCommand, NothingPlayedGivesOnlyABox)
{
    ScreenRig rig;
    pressCapture (rig, {});

    EXPECT_TRUE (rig.dialogs.requests.empty()) << "a file dialog for nothing";
    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "Nothing to capture");
    EXPECT_EQ (rig.dialogs.boxes[0].message,
               "Press Play first: the capture keeps the last ten minutes that were played.");
}

TEST (CaptureCommand, SavesWhatWasPlayedWhereTheDialogSays)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zendrel-capture-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (folder.createDirectory());
    ScreenRig rig;
    play (rig, 60000);

    pressCapture (rig, folder.getChildFile ("my take")); // no extension typed: ".mid" is added

    ASSERT_EQ (rig.dialogs.requests.size(), 1u);
    const auto& request = rig.dialogs.requests[0];
    EXPECT_EQ (request.title, "Save Capture");
    const auto documents = platform::getDocumentsFolder();
    EXPECT_EQ (request.folder, documents.isDirectory() ? documents : juce::File()); // as the set-up's dialogs
    EXPECT_EQ (request.filter, "*.mid");
    EXPECT_TRUE (request.saving);
    EXPECT_TRUE (
        std::regex_match (request.proposedName.toStdString(), std::regex (R"(zendrel-capture-\d{8}-\d{6}\.mid)")))
        << request.proposedName;

    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "Capture saved");
    EXPECT_EQ (rig.dialogs.boxes[0].message, "The MIDI file was saved.");

    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray { "my take.mid" });
    const auto csv = ExternalMidiReaders::readWithMidicsv (folder.getChildFile ("my take.mid"));
    ASSERT_TRUE (csv.parsed) << csv.output;
    EXPECT_EQ (csv.numTracks, 2);
    EXPECT_EQ (csv.trackName (2), "Voice 1 - Synth A");
    EXPECT_GT (csv.ofTrack (2).size(), 100u) << "a minute of notes";

    // And a synthesizer plays the minute.
    juce::TemporaryFile wav (".wav");
    const auto rendering =
        ExternalMidiReaders::renderWithFluidsynth (folder.getChildFile ("my take.mid"), wav.getFile());
    ASSERT_TRUE (rendering.rendered) << rendering.output;
    EXPECT_GT (rendering.peak, 100) << "silent";
    EXPECT_GE (rendering.seconds, 60.0 - 0.5);
    folder.deleteRecursively();
}

TEST (CaptureCommand, CancelledDialogDoesNothing)
{
    ScreenRig rig;
    play (rig, 2000);
    pressCapture (rig, {});

    EXPECT_EQ (rig.dialogs.requests.size(), 1u);
    EXPECT_TRUE (rig.dialogs.boxes.empty());
}
