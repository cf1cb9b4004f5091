// The screen with the program's own ports: "Zendrel" first in every voice's device menu and among
// the sync panel's clock outputs, "Zendrel in" in the clock menu, neither the wrong way round, a
// set-up routed to "Zendrel" finding it under this machine's identifier, and no device counted
// for the start-up notice.
#include "midi/OwnMidiPorts.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/main/ScreenRig.h"
#include "ui/main/SyncPanel.h"

#include <gtest/gtest.h>

namespace
{
/** The menu of voice `index`'s device: the combo box whose first item is "No Device". */
juce::ComboBox* deviceMenuOf (ScreenRig& rig, int index)
{
    auto& list = dynamic_cast<VoiceListComponent&> (rig.child ("voiceList"));
    for (auto* c : list.getRows()[(size_t) index]->getChildren())
        if (auto* menu = dynamic_cast<juce::ComboBox*> (c); menu != nullptr && menu->getItemText (0) == "No Device")
            return menu;
    return nullptr;
}

/** The own output's identifier, as the system lists it (among the inputs, as everyone sees it). */
juce::String ownOutputId (ScreenRig& rig)
{
    for (const auto& d : rig.devices.getAvailableInputs())
        if (d.name == OwnMidiPorts::kOutputName)
            return d.identifier;
    return {};
}

juce::StringArray itemsOf (const juce::ComboBox& menu)
{
    juce::StringArray items;
    for (int i = 0; i < menu.getNumItems(); ++i)
        items.add (menu.getItemText (i));
    return items;
}
} // namespace

TEST (OwnPortsScreen, ListedFirstWhereTheyServeAndNowhereElse)
{
    ScreenRig rig ({ "Synth A" }, {}, SequencerEngine::TimerMode::manual, true);
    rig.devices.addInput ("in-1", "Clock In");
    rig.tick();

    auto* menu = deviceMenuOf (rig, 0);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (itemsOf (*menu), (juce::StringArray { "No Device", "Zendrel", "Synth A" }));

    EXPECT_EQ (rig.clockMenuItems(), (juce::StringArray { "Internal", "Link", "MIDI: Zendrel in", "MIDI: Clock In" }));

    rig.screen->showSyncPanel();
    auto* panel = dynamic_cast<SyncPanel*> (rig.dialogs.panel.get());
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getRows().size(), 2u);
    EXPECT_EQ (panel->getRows()[0]->name, "Zendrel");
    EXPECT_EQ (panel->getRows()[1]->name, "Synth A");

    // Chosen, the voice plays to the own output.
    menu->setSelectedItemIndex (1, juce::sendNotificationSync);
    const auto* voice = rig.screen->getEngine().getVoice (0);
    EXPECT_EQ (voice->midiDeviceName, "Zendrel");
    EXPECT_EQ (voice->midiDeviceID, ownOutputId (rig));
}

TEST (OwnPortsScreen, ASetUpRoutedToZendrelFindsItOnAnotherMachine)
{
    ScratchFolder scratch;
    const auto file = scratch / "elsewhere.json";
    {
        ScreenRig source ({ "Synth A" }, {}, SequencerEngine::TimerMode::manual, true);
        auto& engine = source.screen->getEngine();
        engine.setVoiceDevice (engine.getVoice (0), "an-identifier-of-another-machine", OwnMidiPorts::kOutputName);
        ASSERT_EQ (ConfigurationFile::save (engine, file).kind, ConfigurationOutcome::Kind::saved);
    }

    ScreenRig rig ({ "Synth A" }, {}, SequencerEngine::TimerMode::manual, true);
    rig.screen->openAtStart (file, false);
    rig.tick();

    EXPECT_TRUE (rig.dialogs.boxes.empty()) << "no synth is absent";
    EXPECT_EQ (deviceMenuOf (rig, 0)->getText(), "Zendrel");
    EXPECT_EQ (rig.screen->getEngine().getVoice (0)->midiDeviceID, ownOutputId (rig));
}

TEST (OwnPortsScreen, TheOwnPortsAreNoDeviceForTheStartUpNotice)
{
    ScreenRig rig ({}, {}, SequencerEngine::TimerMode::manual, true);
    rig.tick();

    ASSERT_EQ (rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ (rig.dialogs.boxes[0].title, "No MIDI Devices Found");
    EXPECT_EQ (itemsOf (*deviceMenuOf (rig, 0)), (juce::StringArray { "No Device", "Zendrel" }));
}
