// The sync panel and the ways to it: the header's Sync button, its keys and the header's menu.
#include "ui/main/SyncPanel.h"
#include "tests/ui/main/ScreenRig.h"

#include <gtest/gtest.h>

namespace
{
const auto kShiftCommand = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
} // namespace

TEST (SyncPanel, TheSyncButtonSitsLeftOfCaptureAndGoesFirst)
{
    struct Case
    {
        int width;
        bool followingAnInput, sync, capture;
        juce::Rectangle<int> bounds;
    };
    // The free part is the width less what the middle area uses: 1180 px on the internal clock,
    // 1390 beside the sync offset of a followed input. Sync needs 212 of it, Capture 118.
    const Case cases[] = {
        { 1700, false, true, true, { 1192, 14, 70, 28 } },
        { 1400, false, true, true, { 892, 14, 70, 28 } },
        { 1392, false, true, true, { 884, 14, 70, 28 } },
        { 1391, false, false, true, {} },
        { 1298, false, false, true, {} },
        { 1297, false, false, false, {} },
        { 1700, true, true, true, { 1192, 14, 70, 28 } },
        { 1602, true, true, true, { 1094, 14, 70, 28 } },
        { 1601, true, false, true, {} },
        { 1508, true, false, true, {} },
        { 1507, true, false, false, {} },
        { 1200, true, false, false, {} },
    };

    ScreenRig rig;
    rig.devices.addInput ("in-1", "Clock In");
    rig.tick();
    auto& sync = rig.child<juce::Button> ("syncButton");
    EXPECT_EQ (sync.getButtonText(), "Sync");
    EXPECT_TRUE (sync.getTooltip().contains (juce::KeyPress ('k', kShiftCommand, 0).getTextDescriptionWithIcons()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide" + (c.followingAnInput ? ", following an input" : ""));
        rig.screen->setSize (c.width, 700);
        rig.chooseClockSource (c.followingAnInput ? 3 : 1); // the input, or Internal
        EXPECT_EQ (sync.isVisible(), c.sync);
        EXPECT_EQ (rig.child ("captureButton").isVisible(), c.capture);
        if (c.sync)
        {
            EXPECT_EQ (rig.boundsOnScreen ("syncButton"), c.bounds);
        }
    }
}

TEST (SyncPanel, EveryCommandStaysReachableAtTheNarrowestWindow)
{
    ScreenRig rig;
    rig.screen->setSize (1200, 700);
    auto& header = rig.child<HeaderComponent> ("header");

    // The header's menu names every command with its key.
    const auto menu = header.makeCommandMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text + " " + it.getItem().shortcutKeyDescription);
    EXPECT_EQ (texts.size(), 6);
    for (const auto* expected : { "Play", "Stop", "Save...", "Load...", "Capture...", "Sync..." })
        EXPECT_TRUE (texts.joinIntoString ("|").contains (expected)) << expected;
    EXPECT_TRUE (
        texts.joinIntoString ("|").contains (juce::KeyPress ('c', kShiftCommand, 0).getTextDescriptionWithIcons()));

    // Choosing from it, and the keys, reach the panel and the capture.
    header.runCommand (HeaderCommands::syncCommand);
    EXPECT_EQ (rig.dialogs.panelsShown, 1);
    EXPECT_NE (dynamic_cast<SyncPanel*> (rig.dialogs.panel.get()), nullptr);

    EXPECT_TRUE (rig.screen->keyPressed (juce::KeyPress ('k', kShiftCommand, 0)));
    EXPECT_EQ (rig.dialogs.panelsShown, 2);

    // Each reaches the capture: with nothing played, its box (the copy-out runs off the message
    // thread, so the box comes when it is done).
    EXPECT_TRUE (rig.screen->keyPressed (juce::KeyPress ('c', kShiftCommand, 0)));
    EXPECT_TRUE (pumpMessagesUntil ([&rig] { return rig.dialogs.boxes.size() == 1; }));
    header.runCommand (HeaderCommands::captureCommand);
    EXPECT_TRUE (pumpMessagesUntil ([&rig] { return rig.dialogs.boxes.size() == 2; }));

    header.runCommand (HeaderCommands::playCommand);
    EXPECT_TRUE (rig.screen->getEngine().isPlaying());
    header.runCommand (HeaderCommands::stopCommand);
    EXPECT_FALSE (rig.screen->getEngine().isPlaying());
}

TEST (SyncPanel, ARowPerOutputWritesTheEngineAtOnce)
{
    ScreenRig rig ({ "Synth A", "Drum Box" });
    auto& engine = rig.screen->getEngine();
    engine.setClockOutput ("gone", "Old Sampler", true, 5.0f); // chosen earlier, not listed now

    rig.screen->showSyncPanel();
    auto* panel = dynamic_cast<SyncPanel*> (rig.dialogs.panel.get());
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getRows().size(), 3u);

    auto& synth = *panel->getRows()[0];
    auto& drums = *panel->getRows()[1];
    auto& away = *panel->getRows()[2];
    EXPECT_EQ (synth.label.getText(), "Synth A");
    EXPECT_EQ (drums.label.getText(), "Drum Box");
    EXPECT_EQ (away.label.getText(), "Old Sampler (not connected)");
    EXPECT_TRUE (away.clockToggle.getToggleState());
    EXPECT_EQ (away.offsetSlider.getValue(), 5.0);
    EXPECT_FALSE (drums.clockToggle.getToggleState());
    EXPECT_FALSE (drums.offsetSlider.isEnabled()) << "an offset only for an output that gets clock";

    drums.clockToggle.triggerClick();
    ScreenRig::settle();
    drums.offsetSlider.setValue (-12.5, juce::sendNotificationSync);

    auto outputs = engine.getClockOutputs();
    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[1].deviceID, "out-2");
    EXPECT_EQ (outputs[1].deviceName, "Drum Box");
    EXPECT_EQ (outputs[1].offsetMs, -12.5f);

    away.clockToggle.triggerClick();
    ScreenRig::settle();
    outputs = engine.getClockOutputs();
    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_EQ (outputs[0].deviceID, "out-2");

    ASSERT_TRUE (engine.isClockWhileStopped());
    panel->getClockWhileStoppedToggle().triggerClick();
    ScreenRig::settle();
    EXPECT_FALSE (engine.isClockWhileStopped());

    // Opened again, it shows what the engine holds.
    rig.screen->showSyncPanel();
    panel = dynamic_cast<SyncPanel*> (rig.dialogs.panel.get());
    ASSERT_EQ (panel->getRows().size(), 2u);
    EXPECT_TRUE (panel->getRows()[1]->clockToggle.getToggleState());
    EXPECT_EQ (panel->getRows()[1]->offsetSlider.getValue(), -12.5);
    EXPECT_FALSE (panel->getClockWhileStoppedToggle().getToggleState());
}
