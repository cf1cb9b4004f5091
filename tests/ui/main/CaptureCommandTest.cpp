// The Capture button of the main screen: where it sits, and what pressing it gives.
#include "platform/DocumentsFolder.h"
#include "tests/support/ExternalMidiReaders.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"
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

/** Presses Capture, answers its file dialog (if it opens one) with `answer`, and waits until the
    capture has come to its end: a box, or a cancelled dialog. */
void pressCapture (ScreenRig& rig, const juce::File& answer)
{
    const auto boxes = rig.dialogs.boxes.size();
    const int answered = rig.dialogs.getAnswered();
    rig.dialogs.prepareFile (answer);
    rig.child<juce::Button> ("captureButton").triggerClick();

    // The copying-out and the writing happen on the commands' worker.
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return rig.dialogs.boxes.size() > boxes || rig.dialogs.getAnswered() > answered; }));
    if (answer != juce::File() && rig.dialogs.boxes.size() == boxes)
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.dialogs.boxes.size() > boxes; }));
    }
    rig.settle();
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

    // On the internal clock the free part is the width less 1180 px (the hidden sync offset's
    // slot is free too); the button needs 70 and 24 on each side.
    const Case cases[] = {
        { 1700, true, { 1286, 14, 70, 28 } },
        { 2000, true, { 1586, 14, 70, 28 } },
        { 1508, true, { 1094, 14, 70, 28 } },
        { 1298, true, { 884, 14, 70, 28 } },
        { 1297, false, {} },
        { 1200, false, {} },
    };

    ScreenRig rig;
    auto& button = rig.child<juce::Button> ("captureButton");
    EXPECT_EQ (button.getButtonText(), "Capture");
    EXPECT_TRUE (button.getTooltip().startsWith ("Save the last ten minutes that were played as a MIDI file ("));
    EXPECT_TRUE (button.getTooltip().contains (
        juce::KeyPress ('c', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0).getTextDescriptionWithIcons()));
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

TEST (CaptureCommand, NothingCapturedWhilePlayingSaysWhatIsWrong)
{
    // Playing, but no voice has a device: pressing Play would not help.
    ScreenRig rig;
    rig.screen->getEngine().setVoiceDevice (rig.screen->getEngine().getVoice (0), {}, {});
    rig.screen->getEngine().start();
    pressCapture (rig, {});
    rig.screen->getEngine().stop();

    EXPECT_TRUE (rig.dialogs.requests.empty());
    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "Nothing to capture");
    EXPECT_EQ (rig.dialogs.boxes[0].message, "No voice has a MIDI device, so nothing was played: choose a device in a "
                                             "voice's menu, then press Capture again.");
}

TEST (CaptureCommand, SavesWhatWasPlayedWhereTheDialogSays)
{
    ScratchFolder scratch;
    ScreenRig rig;
    play (rig, 60000);

    pressCapture (rig, scratch / "my take"); // no extension typed: ".mid" is added

    ASSERT_EQ (rig.dialogs.requests.size(), 1u);
    const auto& request = rig.dialogs.requests[0];
    EXPECT_EQ (request.title, "Save Capture");
    const auto documents = platform::getDocumentsFolder();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (request.folder, documents.isDirectory() ? documents : home); // as the set-up's dialogs
    EXPECT_EQ (request.filter, "*.mid");
    EXPECT_TRUE (request.saving);
    EXPECT_TRUE (
        std::regex_match (request.proposedName.toStdString(), std::regex (R"(zendrel-capture-\d{8}-\d{6}\.mid)")))
        << request.proposedName;

    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "Capture saved");
    EXPECT_EQ (rig.dialogs.boxes[0].message, "The MIDI file was saved.");

    EXPECT_EQ (scratch.names(), juce::StringArray { "my take.mid" });
    const auto csv = ExternalMidiReaders::readWithMidicsv (scratch / "my take.mid");
    ASSERT_TRUE (csv.parsed) << csv.output;
    EXPECT_EQ (csv.numTracks, 2);
    EXPECT_EQ (csv.trackName (2), "Voice 1 - Synth A");
    EXPECT_GT (csv.ofTrack (2).size(), 100u) << "a minute of notes";

    // And a synthesizer plays the minute.
    juce::TemporaryFile wav (".wav");
    const auto rendering = ExternalMidiReaders::renderWithFluidsynth (scratch / "my take.mid", wav.getFile());
    ASSERT_TRUE (rendering.rendered) << rendering.output;
    EXPECT_GT (rendering.peak, 100) << "silent";
    EXPECT_GE (rendering.seconds, 60.0 - 0.5);
}

TEST (CaptureCommand, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    ScratchFolder scratch;
    const auto target = scratch / "earlier.mid";
    const std::string earlier = "MThd the user's earlier capture";
    ASSERT_TRUE (writeBytesTo (target, earlier));

    ScreenRig rig;
    play (rig, 5000);

    {
        // As on a full disk: no file of this process may grow beyond 64 bytes.
        const FileSizeLimit nearlyFull (64);
        pressCapture (rig, target);
    }

    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    const auto& box = rig.dialogs.boxes[0];
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box.title, "Capture failed");
    EXPECT_TRUE (box.message.contains ("\"earlier.mid\" could not be written")) << box.message;
    EXPECT_TRUE (box.message.contains (std::strerror (EFBIG))) << box.message;

    EXPECT_EQ (bytesOf (target), earlier);
    EXPECT_EQ (scratch.names(), juce::StringArray { "earlier.mid" }) << "a temporary file was left behind";
}

TEST (CaptureCommand, CancelledDialogDoesNothing)
{
    ScreenRig rig;
    play (rig, 2000);
    pressCapture (rig, {});

    EXPECT_EQ (rig.dialogs.requests.size(), 1u);
    EXPECT_TRUE (rig.dialogs.boxes.empty());
}

TEST (CaptureCommand, SecondPressWhileOneIsUnderWaySaysSo)
{
    ScratchFolder scratch;
    ScreenRig rig;
    play (rig, 5000);

    // The first press hands the copying-out to the worker; its result can only come back through
    // the message loop, which has not run yet when the second press comes.
    rig.dialogs.prepareFile (scratch / "take.mid");
    rig.screen->saveCapture(); // what the button's click does
    rig.screen->saveCapture();

    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "Capture under way");
    EXPECT_EQ (rig.dialogs.boxes[0].message,
               "The last capture is still being saved. Press Capture again when it has finished.");

    // The first one goes on to its dialog and its box as ever.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.dialogs.boxes.size() == 2; }));
    EXPECT_EQ (rig.dialogs.requests.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[1].title, "Capture saved");
    EXPECT_EQ (scratch.names(), juce::StringArray { "take.mid" });
}
