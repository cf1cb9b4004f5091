// The sync panel's Keys section: its menus list the inputs and write the session at once, an
// absent input stays chosen, and "Press a key" takes the centre from the next key.
#include "ui/main/KeysSection.h"
#include "session/Session.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

namespace
{
struct KeysSectionRig
{
    KeysSectionRig()
    {
        devices.addInput ("in-1", "Keystation");
        devices.addInput ("in-2", "Pads");
        session = std::make_unique<Session> (Session::Services { devices, clock, SequencerEngine::TimerMode::manual, 3 });
    }

    static void choose (juce::ComboBox& menu, int id) { menu.setSelectedId (id, juce::sendNotificationSync); }

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    std::unique_ptr<Session> session;
};
} // namespace

TEST (KeysSection, ItsControlsWriteTheSessionAtOnce)
{
    KeysSectionRig rig;
    KeysSection section (*rig.session);
    section.setSize (436, KeysSection::kHeight);

    auto& input = section.getInputMenu();
    ASSERT_EQ (input.getNumItems(), 3);
    EXPECT_EQ (input.getItemText (0), "Off");
    EXPECT_EQ (input.getItemText (2), "Pads");
    EXPECT_EQ (input.getSelectedId(), 1);
    EXPECT_EQ (section.getCentreText(), "C3");

    KeysSectionRig::choose (input, 3);
    KeysSectionRig::choose (section.getChannelMenu(), 4); // channel 3
    KeysSectionRig::choose (section.getModeMenu(), 2);
    section.getLatchToggle().setToggleState (true, juce::dontSendNotification);
    section.getLatchToggle().onClick();

    const auto keys = rig.session->getKeys();
    EXPECT_EQ (keys.inputId, "in-2");
    EXPECT_EQ (keys.inputName, "Pads");
    EXPECT_EQ (keys.channel, 3);
    EXPECT_TRUE (keys.inScale);
    EXPECT_TRUE (keys.latch);
    EXPECT_TRUE (rig.session->isKeysInputOpen());

    // "Press a key": the next key on the input (its channel) becomes the centre.
    section.getPressKeyButton().onClick();
    EXPECT_EQ (section.getPressKeyButton().getButtonText(), "Waiting...");
    ASSERT_TRUE (rig.devices.feedInput ("in-2", juce::MidiMessage::noteOn (3, 48, (juce::uint8) 80)));
    EXPECT_EQ (section.getCentreText(), "C2");
    EXPECT_EQ (rig.session->getEngine().getKeyTranspose().getActiveKey(), -1);

    KeysSectionRig::choose (input, 1);
    EXPECT_TRUE (rig.session->getKeys().isOff());
    EXPECT_FALSE (rig.session->isKeysInputOpen());
}

TEST (KeysSection, AnAbsentInputStaysChosenAsNotConnected)
{
    KeysSectionRig rig;
    auto keys = rig.session->getKeys();
    keys.inputId = "in-7";
    keys.inputName = "Far Away";
    rig.session->setKeys (keys);

    KeysSection section (*rig.session);
    auto& input = section.getInputMenu();
    ASSERT_EQ (input.getNumItems(), 4);
    EXPECT_EQ (input.getText(), "Far Away (not connected)");

    // Changing the channel keeps the absent input chosen.
    KeysSectionRig::choose (section.getChannelMenu(), 2);
    EXPECT_EQ (rig.session->getKeys().inputName, "Far Away");
    EXPECT_EQ (rig.session->getKeys().channel, 1);
}
