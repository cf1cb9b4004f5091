// The learned bindings with the set-up: saved, the program quit, loaded again, and working; and a
// file whose "midiMap" is hostile, loaded with the rest of its set-up intact.
#include "engine/BindableControls.h"
#include "session/Session.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Target = MidiLearn::Target;
using Mode = MidiBinding::Mode;

const MidiLearn::InputName kKnobs { "usb-knobs", "Knobs" }, kKeys { "usb-keys", "Keys" };

struct Program
{
    /** The knobs' input is plugged in; the keys' too unless `withKeys` is false. */
    explicit Program (bool withKeys = true)
    {
        devices.addOutput ("out-1", "Synth");
        devices.addInput (kKnobs.identifier, kKnobs.name);
        if (withKeys)
            devices.addInput (kKeys.identifier, kKeys.name);
        session =
            std::make_unique<Session> (Session::Services { devices, clock, SequencerEngine::TimerMode::manual, 7 });
    }

    MidiLearn& learner() { return session->getMidiLearn(); }
    VoiceParameters& voice (int index) { return *session->getEngine().getVoice (index); }

    /** Plays `message` on the input, through the session's input pool; false when it is not open. */
    bool send (const MidiLearn::InputName& input, const juce::MidiMessage& message)
    {
        return devices.feedInput (input.identifier, message);
    }

    void learn (Target target, Mode mode, const MidiLearn::InputName& input, const juce::MidiMessage& gesture)
    {
        ASSERT_TRUE (learner().learn (target, mode));
        ASSERT_TRUE (send (input, gesture));
        learner().service();
    }

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    std::unique_ptr<Session> session;
};

int control (const char* key) { return BindableControls::indexOf (key); }

/** A 127 -> 0 sweep on CC 1 in 40 messages over 2 s into voice 0's lock, which stands at 0.4:
    nothing moves before the sweep reaches it, then the lock follows to 0. */
void expectPickupSweep (Program& p)
{
    p.voice (0).lock = 0.4f;
    bool followed = false;
    for (int i = 0; i < 40; ++i)
    {
        const int value = (int) std::lround (127.0 * (39 - i) / 39.0);
        p.send (kKnobs, juce::MidiMessage::controllerEvent (1, 1, value));
        p.clock.advanceMs (50.0);
        if (i == 0)
        {
            EXPECT_FLOAT_EQ (p.voice (0).lock, 0.4f) << "the first message jumped";
        }
        followed = followed || std::abs (p.voice (0).lock - 0.4f) > 1.0e-6f;
    }
    EXPECT_TRUE (followed);
    EXPECT_FLOAT_EQ (p.voice (0).lock, 0.0f);
}
} // namespace

TEST (MidiLearnSetUp, BindSaveQuitAndLoadFiftyTimesKeepsEveryBindingWorking)
{
    ScratchFolder folder;
    const auto file = folder / "controller.json";
    std::vector<MidiBinding> learned;

    {
        Program first;
        first.session->getEngine().addVoice();
        first.learn ({ control ("lock"), 0 }, Mode::pickup, kKnobs, juce::MidiMessage::controllerEvent (1, 1, 0));
        first.learn ({ control ("tempo"), -1 }, Mode::jump, kKnobs, juce::MidiMessage::controllerEvent (1, 7, 0));
        first.learn ({ control ("mute"), 1 }, Mode::pickup, kKeys, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90));
        first.learn ({ control ("division"), 1 }, Mode::jump, kKeys, juce::MidiMessage::controllerEvent (2, 20, 0));
        first.learn ({ control ("lock"), 0 }, Mode::pickup, kKeys, juce::MidiMessage::controllerEvent (16, 74, 0));
        learned = first.learner().getBindings();
        ASSERT_EQ (learned.size(), 5u);
        ASSERT_EQ (ConfigurationFile::save (first.session->getEngine(), file).kind, ConfigurationOutcome::Kind::saved);
    }

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        // Every other round the keys are not plugged in at load; they come afterwards.
        const bool keysLate = round % 2 == 1;
        Program p (! keysLate);
        const auto outcome = ConfigurationFile::load (p.session->getEngine(), file);
        ASSERT_EQ (outcome.kind, ConfigurationOutcome::Kind::loaded);
        EXPECT_EQ (outcome.getText(), "Configuration loaded successfully.");

        const auto loaded = p.learner().getBindings();
        ASSERT_EQ (loaded.size(), learned.size());
        for (size_t i = 0; i < loaded.size(); ++i)
        {
            EXPECT_TRUE (loaded[i].sameAs (learned[i])) << i;
            EXPECT_EQ (loaded[i].mode, learned[i].mode) << i;
        }

        expectPickupSweep (p);
        p.send (kKnobs, juce::MidiMessage::controllerEvent (1, 7, 127));
        EXPECT_FLOAT_EQ (p.session->getTempo(), SequencerEngine::kMaxTempo);

        p.voice (1).isMuted = false; // each round saved it pressed
        if (keysLate)
        {
            EXPECT_FALSE (p.send (kKeys, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90)));
            EXPECT_FALSE (p.voice (1).isMuted) << "an absent input moved a control";
            p.devices.addInput (kKeys.identifier, kKeys.name);
            p.session->refreshDevices();
        }
        ASSERT_TRUE (p.send (kKeys, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90)))
            << "the input a binding names was not opened";
        EXPECT_TRUE (p.voice (1).isMuted);
        p.send (kKeys, juce::MidiMessage::controllerEvent (2, 20, 127));
        EXPECT_EQ (p.voice (1).division, 5);

        ASSERT_EQ (ConfigurationFile::save (p.session->getEngine(), file).kind, ConfigurationOutcome::Kind::saved);
    }
}

TEST (MidiLearnSetUp, AHostileMidiMapLoadsTheRestAndTheBoxSaysWhatWasRefused)
{
    ScratchFolder folder;
    const auto file = folder / "hostile.json";
    juce::StringArray entries { "\"knob\"", "{\"control\":\"lock\",\"voice\":9,\"midiDeviceID\":\"a\",\"channel\":1,"
                                            "\"type\":\"cc\",\"number\":1}" };
    for (int i = 0; i < 300; ++i)
        entries.add ("{\"control\":\"gate\",\"voice\":0,\"midiDeviceID\":\"usb-knobs\",\"channel\":1,\"type\":\"cc\","
                     "\"number\":"
                     + juce::String (i % 128) + "}");
    ASSERT_TRUE (file.replaceWithText ("{\"version\":\"1.1\",\"globalParameters\":{\"tempo\":133,\"syncOffsetMs\":4},"
                                       "\"voices\":[{\"midiChannel\":5,\"velocity\":77}],\"midiMap\":["
                                       + entries.joinIntoString (",") + "]}"));

    Program p;
    const auto outcome = ConfigurationFile::load (p.session->getEngine(), file);
    ASSERT_EQ (outcome.kind, ConfigurationOutcome::Kind::loaded);
    EXPECT_EQ (
        outcome.getText(),
        "Configuration loaded successfully."
        "\n44 MIDI bindings beyond 256 left out."
        "\n2 MIDI bindings were refused: a binding names a control, a voice of the set-up, an input, and a CC or a note.");

    EXPECT_EQ (p.learner().getBindings().size(), 256u);
    EXPECT_FLOAT_EQ (p.session->getTempo(), 133.0f);
    EXPECT_FLOAT_EQ (p.session->getSyncOffsetMs(), 4.0f);
    ASSERT_EQ (p.session->getEngine().getNumVoices(), 1);
    EXPECT_EQ (p.voice (0).midiChannel, 5);
    EXPECT_EQ (p.voice (0).velocity, 77);

    // A later file without a map clears the bindings; one with a map that is not a list too, and says so.
    ASSERT_TRUE (file.replaceWithText ("{\"version\":\"1.1\",\"voices\":[{}],\"midiMap\":7}"));
    EXPECT_EQ (ConfigurationFile::load (p.session->getEngine(), file).getText(),
               "Configuration loaded successfully.\n\"midiMap\" is not a list: no MIDI binding was loaded.");
    EXPECT_TRUE (p.learner().getBindings().empty());
}
