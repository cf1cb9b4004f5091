// The session's inputs: one input serving as clock and as the transpose keyboard at once, opened
// once, the keyboard coming back with its input after a cable is pulled and plugged in again, and
// MIDI learn hearing every input.
#include "session/Session.h"
#include "tests/support/ManualClock.h"
#include "tests/support/NoteLedger.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

TEST (SessionKeys, KeysKeepComingWhileTheInputsAreSwitchedAndTheTimerPlays)
{
    // The real timer thread plays while an input thread plays keys and clock on two inputs and
    // the message thread switches the Keys and the clock between them: nothing races (the
    // thread sanitizer's run), nothing hangs, every note ends.
    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("out-1", "Synth");
    devices.addInput ("in-1", "Keystation");
    devices.addInput ("in-2", "Pads");
    Session session (Session::Services { devices, SystemClock::get(), SequencerEngine::TimerMode::realTime, 11 });
    auto& engine = session.getEngine();

    while (engine.getNumVoices() < 8)
        engine.addVoice();
    for (int i = 0; i < engine.getNumVoices(); ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5;
        voice->midiChannel = i + 1;
        voice->mutation = 0.5f;
        engine.setVoiceDevice (voice, "out-1", "Synth");
    }
    engine.setTempo (300.0f);
    engine.start();

    std::atomic<bool> playing { true };
    std::thread keyboard (
        [&]
        {
            for (int i = 0; playing; ++i)
            {
                const juce::String input = i % 2 == 0 ? "in-1" : "in-2";
                const int key = 48 + (i * 5) % 24;
                devices.feedInput (input, juce::MidiMessage::noteOn (1, key, (juce::uint8) 100));
                devices.feedInput (input, juce::MidiMessage::midiClock());
                std::this_thread::sleep_for (std::chrono::microseconds (300));
                devices.feedInput (input, juce::MidiMessage::noteOff (1, key));
            }
        });

    KeysSettings keys;
    for (int round = 0; round < 200; ++round)
    {
        const juce::String id = round % 3 == 0 ? "in-1" : (round % 3 == 1 ? "in-2" : "");
        keys.inputId = id;
        keys.inputName = id.isEmpty() ? "" : (id == "in-1" ? "Keystation" : "Pads");
        keys.inScale = round % 4 < 2;
        keys.latch = round % 5 == 0;
        session.setKeys (keys);

        if (round % 7 == 0)
            session.followInput (round % 2 == 0 ? "in-1" : "in-2");
        else if (round % 7 == 3)
            session.useInternalClock();

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    playing = false;
    keyboard.join();
    session.useInternalClock();
    engine.stop();

    const NoteLedger ledger (devices.getSent());
    EXPECT_GT (ledger.getNoteOnCount(), 50);
    EXPECT_TRUE (ledger.getHungNotes().empty()) << ledger.getHungNotes().size() << " notes hang";
}

// MIDI learn hears every listed input through the session's pool while it learns, and after that
// only the inputs its bindings name: a knob on a second controller binds, and the binding still
// works after that controller is unplugged and plugged in again on another port.
TEST (SessionKeys, LearnedControlsComeFromAnyInputAndReturnWithIt)
{
    KeysRig rig;
    rig.devices.addInput ("in-2", "Knobs");
    rig.session->refreshDevices();
    auto& learner = rig.session->getMidiLearn();
    auto& engine = rig.session->getEngine();
    const MidiLearn::Target lock { BindableControls::indexOf ("lock"), 0 };
    ASSERT_GE (lock.control, 0);

    ASSERT_TRUE (learner.learn (lock, MidiBinding::Mode::jump));
    ASSERT_TRUE (rig.devices.feedInput ("in-2", juce::MidiMessage::controllerEvent (1, 21, 10)));
    learner.service();
    ASSERT_EQ (learner.getBindingsOf (lock).size(), 1u) << "nothing learned from the second input";

    ASSERT_TRUE (rig.devices.feedInput ("in-2", juce::MidiMessage::controllerEvent (1, 21, 127)));
    EXPECT_FLOAT_EQ (engine.getVoice (0)->lock.load(), 1.0f);
    EXPECT_FALSE (rig.devices.feedInput ("in-1", juce::MidiMessage::controllerEvent (1, 21, 0)))
        << "an input no binding names was kept open";
    rig.session->setKeys (rig.keysOn ("in-1", "Keystation"));
    ASSERT_TRUE (rig.devices.feedInput ("in-1", juce::MidiMessage::controllerEvent (1, 21, 0)));
    EXPECT_FLOAT_EQ (engine.getVoice (0)->lock.load(), 1.0f) << "the same CC on another input moved it";

    rig.devices.removeInput ("in-2");
    rig.session->refreshDevices();
    rig.devices.addInput ("in-2b", "Knobs"); // back on another port
    rig.session->refreshDevices();
    ASSERT_TRUE (rig.devices.feedInput ("in-2b", juce::MidiMessage::controllerEvent (1, 21, 0)));
    EXPECT_FLOAT_EQ (engine.getVoice (0)->lock.load(), 0.0f) << "the binding did not follow its input back";
    EXPECT_EQ (rig.devices.getOpenCount ("in-2b"), 1) << "each input is opened once";
}
