// The session's inputs: one input serving as clock and as the transpose keyboard at once, opened
// once, and the keyboard coming back with its input after a cable is pulled and plugged in again.
#include "session/Session.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

namespace
{
struct KeysRig
{
    KeysRig()
    {
        devices.addOutput ("out-1", "Synth");
        devices.addInput ("in-1", "Keystation");
        session = std::make_unique<Session> (Session::Services { devices, clock, SequencerEngine::TimerMode::manual, 7 });
    }

    KeysSettings keysOn (const juce::String& id, const juce::String& name) const
    {
        auto keys = session->getKeys();
        keys.inputId = id;
        keys.inputName = name;
        keys.latch = true;
        return keys;
    }

    bool press (const juce::String& id, int note)
    {
        return devices.feedInput (id, juce::MidiMessage::noteOn (1, note, (juce::uint8) 90));
    }

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    std::unique_ptr<Session> session;
};
} // namespace

TEST (SessionKeys, OneInputIsClockAndKeyboardAtOnceOpenedOnce)
{
    KeysRig rig;
    auto& engine = rig.session->getEngine();
    auto& keys = engine.getKeyTranspose();

    rig.session->setKeys (rig.keysOn ("in-1", "Keystation"));
    ASSERT_TRUE (rig.session->isKeysInputOpen());
    ASSERT_EQ (rig.session->followInput ("in-1"), Session::Following::opened);
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 1);

    // The follower follows through the shared input while the keyboard transposes through it.
    ASSERT_TRUE (rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart()));
    EXPECT_TRUE (engine.isPlaying());
    for (int i = 0; i < 30; ++i)
    {
        rig.clock.advanceMs (20.0);
        ASSERT_TRUE (rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock()));
    }
    EXPECT_NEAR (rig.session->getTempo(), 125.0f, 1.0f) << "a pulse every 20 ms";
    ASSERT_TRUE (rig.press ("in-1", 62));
    EXPECT_EQ (keys.getActiveKey(), 62);

    // Leaving the clock keeps the keyboard's input open, and the other way round.
    rig.session->useInternalClock();
    ASSERT_TRUE (rig.press ("in-1", 64));
    EXPECT_EQ (keys.getActiveKey(), 64);
    ASSERT_EQ (rig.session->followInput ("in-1"), Session::Following::opened);
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 1) << "the keyboard's open input serves the clock too";
    rig.session->setKeys (rig.keysOn ({}, {}));
    EXPECT_EQ (keys.getActiveKey(), -1) << "Off forgets the keys";
    ASSERT_TRUE (rig.devices.feedInput ("in-1", juce::MidiMessage::midiStop()));
    EXPECT_FALSE (engine.isPlaying());
    ASSERT_TRUE (rig.press ("in-1", 65));
    EXPECT_EQ (keys.getActiveKey(), -1);
}

TEST (SessionKeys, TheKeyboardReturnsWithItsInputByName)
{
    KeysRig rig;
    auto& keys = rig.session->getEngine().getKeyTranspose();
    rig.session->setKeys (rig.keysOn ("in-1", "Keystation"));
    ASSERT_TRUE (rig.press ("in-1", 67));

    rig.devices.removeInput ("in-1");
    rig.session->refreshDevices();
    EXPECT_FALSE (rig.session->isKeysInputOpen());

    rig.devices.addInput ("in-4", "Keystation");
    rig.session->refreshDevices();
    ASSERT_TRUE (rig.session->isKeysInputOpen());
    ASSERT_TRUE (rig.press ("in-4", 69));
    EXPECT_EQ (keys.getActiveKey(), 69);
    EXPECT_EQ (rig.session->getKeys().inputId, "in-4") << "saved under its new identifier";
}

TEST (SessionKeys, SettingsLoadedWithASetUpOpenTheirInput)
{
    KeysRig rig;
    auto& engine = rig.session->getEngine();
    rig.session->setKeys (rig.keysOn ("in-1", "Keystation"));
    const auto document = engine.getState();

    rig.session->setKeys (rig.keysOn ({}, {}));
    EXPECT_FALSE (rig.session->isKeysInputOpen());
    engine.setState (document);
    rig.session->applyKeysInput();
    EXPECT_TRUE (rig.session->isKeysInputOpen());
    EXPECT_EQ (rig.session->getKeys(), rig.keysOn ("in-1", "Keystation"));
}
