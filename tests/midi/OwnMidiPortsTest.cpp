// The program's own ports over the device seam: listed first, kept out of the other direction's
// list, opened through the system's adapter; none where the platform makes none, or when asked
// for none; and the real adapter failing gracefully where the system has no sequencer.
#include "midi/JuceMidiDevices.h"
#include "midi/OwnMidiPorts.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        names.add (d.name);
    return names;
}

struct CountingCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++received; }
    std::atomic<int> received { 0 };
};

struct OwnPortsRig
{
    explicit OwnPortsRig (bool supported = true)
    {
        system.addOutput ("out-1", "Synth A");
        system.addInput ("in-1", "Clock In");
        system.setVirtualPortsSupported (supported);
    }
    ManualClock clock;
    RecordingMidiDevices system { clock };
};
} // namespace

TEST (OwnMidiPorts, ListedFirstAndNeverWhereZendrelWouldFeedItself)
{
    OwnPortsRig rig;
    OwnMidiPorts ports (rig.system, true);

    // The system shows them among everyone's, the other way round.
    EXPECT_EQ (namesOf (rig.system.getAvailableOutputs()), (juce::StringArray { "Synth A", "Zendrel in" }));
    EXPECT_EQ (namesOf (rig.system.getAvailableInputs()), (juce::StringArray { "Clock In", "Zendrel" }));

    EXPECT_EQ (namesOf (ports.getAvailableOutputs()), (juce::StringArray { "Zendrel", "Synth A" }));
    EXPECT_EQ (namesOf (ports.getAvailableInputs()), (juce::StringArray { "Zendrel in", "Clock In" }));
    EXPECT_TRUE (ports.isOwnPort (ports.getOwnOutput().identifier));
    EXPECT_TRUE (ports.isOwnPort (ports.getOwnInput().identifier));
    EXPECT_FALSE (ports.isOwnPort ("out-1"));
    EXPECT_FALSE (ports.isOwnPort ({}));

    // The own output sends; the own input delivers while started.
    auto output = ports.openOutput (ports.getOwnOutput().identifier);
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    ASSERT_EQ (rig.system.getSent().size(), 1u);
    EXPECT_EQ (rig.system.getSent()[0].deviceIdentifier, ports.getOwnOutput().identifier);

    CountingCallback callback;
    auto input = ports.openInput (ports.getOwnInput().identifier, callback);
    ASSERT_NE (input, nullptr);
    input->start();
    EXPECT_TRUE (rig.system.feedInput (ports.getOwnInput().identifier, juce::MidiMessage::midiClock()));
    EXPECT_EQ (callback.received.load(), 1);
    input->stop();

    // The wrong way round they do not open.
    EXPECT_EQ (ports.openOutput (ports.getOwnInput().identifier), nullptr);
    EXPECT_EQ (ports.openInput (ports.getOwnOutput().identifier, callback), nullptr);
    // And it makes no more of them.
    EXPECT_TRUE (ports.createVirtualOutput ("more").identifier.isEmpty());
    EXPECT_TRUE (ports.createVirtualInput ("more").identifier.isEmpty());
}

TEST (OwnMidiPorts, NoneWhereThePlatformHasNoneOrWhenAskedForNone)
{
    for (const bool supported : { false, true })
    {
        SCOPED_TRACE (supported ? "asked for none" : "a platform without virtual ports");
        OwnPortsRig rig (supported);
        OwnMidiPorts ports (rig.system, ! supported); // one or the other keeps them away

        EXPECT_TRUE (ports.getOwnOutput().identifier.isEmpty());
        EXPECT_TRUE (ports.getOwnInput().identifier.isEmpty());
        EXPECT_EQ (namesOf (ports.getAvailableOutputs()), juce::StringArray { "Synth A" });
        EXPECT_EQ (namesOf (ports.getAvailableInputs()), juce::StringArray { "Clock In" });
        EXPECT_NE (ports.openOutput ("out-1"), nullptr);
    }
}

TEST (OwnMidiPorts, TheRealAdapterMakesThemOnlyWhereTheSystemCan)
{
    // Without the ALSA sequencer (as in a container) nothing is made and nothing fails: a JUCE
    // assertion on the way fails the test. With one, the ports are made and listed as everyone
    // sees them. (The lists are asked only then: JUCE 8 asserts when asked for devices on a
    // system without a sequencer.)
    JuceMidiDevices devices;
    const auto output = devices.createVirtualOutput ("Zendrel test out");
    const auto input = devices.createVirtualInput ("Zendrel test in");

    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_TRUE (output.identifier.isEmpty());
        EXPECT_TRUE (input.identifier.isEmpty());
    }
    if (output.identifier.isNotEmpty())
    {
        EXPECT_TRUE (namesOf (devices.getAvailableInputs()).contains ("Zendrel test out"));
        EXPECT_NE (devices.openOutput (output.identifier), nullptr);
    }
    if (input.identifier.isNotEmpty())
    {
        EXPECT_TRUE (namesOf (devices.getAvailableOutputs()).contains ("Zendrel test in"));
        CountingCallback callback;
        EXPECT_NE (devices.openInput (input.identifier, callback), nullptr);
    }

    // Over it the program starts with whatever it got, ports or none.
    OwnMidiPorts ports (devices, true);
    EXPECT_EQ (ports.getOwnOutput().identifier.isEmpty(), output.identifier.isEmpty());
    EXPECT_EQ (ports.getOwnInput().identifier.isEmpty(), input.identifier.isEmpty());
}
