// The running system with no screen: a Session over the recording MIDI fake, on a manual clock
// and timer, playing its voices and following a clock input.
#include "session/Session.h"
#include "tests/support/ManualClock.h"
#include "tests/support/NoteLedger.h"
#include "tests/support/RecordingMidiDevices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace
{
struct SessionRig
{
    SessionRig()
    {
        // Listed before the session makes its first list.
        for (int i = 1; i <= 4; ++i)
            devices.addOutput ("out-" + juce::String (i), "Synth " + juce::String (i));

        session =
            std::make_unique<Session> (Session::Services { devices, clock, SequencerEngine::TimerMode::manual, 42 });
    }

    /** Does what the engine's timer thread does for `ms`, moving the clock to each wake-up. */
    void playFor (double ms)
    {
        auto& engine = session->getEngine();
        const double end = clock.nowMs() + ms;
        while (clock.nowMs() < end)
            clock.setMs (std::min (end, std::max (engine.runDueWork(), clock.nowMs() + 0.001)));
    }

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    std::unique_ptr<Session> session;
};
} // namespace

TEST (Session, PlaysSixteenVoicesToTheirDevicesAndChannelsWithNoComponent)
{
    ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);

    SessionRig rig;
    auto& engine = rig.session->getEngine();
    while (engine.getNumVoices() < kMaxVoices)
        engine.addVoice();
    ASSERT_EQ (engine.getNumVoices(), 16);

    // Four voices on each device, every voice on a channel of its own.
    const auto deviceOf = [] (int channel) { return "out-" + juce::String ((channel - 1) / 4 + 1); };
    for (int i = 0; i < 16; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->midiChannel = i + 1;
        engine.setVoiceDevice (voice, deviceOf (i + 1), "Synth " + juce::String (i / 4 + 1));
    }

    engine.start();
    rig.playFor (2000.0);
    rig.session->refreshDevices(); // what the screen's housekeeping would do meanwhile
    rig.playFor (2000.0);
    engine.stop();

    std::map<int, int> noteOnsPerChannel;
    for (const auto& sent : rig.devices.getSent())
    {
        if (! sent.message.isNoteOn())
            continue;

        const int channel = sent.message.getChannel();
        ++noteOnsPerChannel[channel];
        EXPECT_EQ (sent.deviceIdentifier, deviceOf (channel)) << "channel " << channel;
    }

    // Eighths at 120 BPM for 4 s: 16 steps a voice, every one sounding (the last may fall on the end).
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_GE (noteOnsPerChannel[channel], 15) << "channel " << channel;

    const NoteLedger ledger (rig.devices.getSent());
    EXPECT_TRUE (ledger.getHungNotes().empty()) << ledger.getHungNotes().size() << " notes hang after stop";
    EXPECT_GE ((int) rig.session->getCaptureRecorder().getNumRecorded(),
               ledger.getNoteOnCount() + ledger.getNoteOffCount())
        << "the session's recorder missed what was sent";

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST (Session, FollowsAClockInputUntilItLeavesTheList)
{
    SessionRig rig;
    auto& engine = rig.session->getEngine();
    std::atomic<int> transportChanges { 0 };
    rig.session->onTransportChange = [&transportChanges] { ++transportChanges; };

    rig.devices.addInput ("in-1", "Clock One");
    rig.devices.addInput ("in-2", "Clock Two");
    rig.session->refreshDevices();
    ASSERT_EQ (rig.session->getClockInputs().size(), 2);

    ASSERT_EQ (rig.session->followInput ("in-2"), Session::Following::opened);
    EXPECT_EQ (rig.session->getFollowedInputId(), "in-2");
    EXPECT_EQ (engine.getClockSource(), ClockSource::MidiClock);

    // The input's Start and Stop drive the engine and are reported.
    ASSERT_TRUE (rig.devices.feedInput ("in-2", juce::MidiMessage::midiStart()));
    EXPECT_TRUE (engine.isPlaying());
    ASSERT_TRUE (rig.devices.feedInput ("in-2", juce::MidiMessage::midiStop()));
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (transportChanges.load(), 2);

    // An input leaving before it changes nothing; the followed one leaving falls back at once.
    rig.devices.setInputs ({ juce::MidiDeviceInfo ("Clock Two", "in-2") });
    rig.session->refreshDevices();
    EXPECT_EQ (rig.session->getFollowedInputId(), "in-2");
    EXPECT_EQ (engine.getClockSource(), ClockSource::MidiClock);

    rig.devices.setInputs ({});
    rig.session->refreshDevices();
    EXPECT_TRUE (rig.session->getFollowedInputId().isEmpty());
    EXPECT_EQ (engine.getClockSource(), ClockSource::Internal);
    EXPECT_FALSE (rig.devices.feedInput ("in-2", juce::MidiMessage::midiStart())) << "the input was not closed";
    EXPECT_EQ (rig.devices.getOpenCount ("in-2"), 1);
}

TEST (Session, TracesTheLastTenSecondsOfTheFollowedClockAndOurNotes)
{
    // 15 s of a 120 BPM clock into a followed input, a voice on 1/16 stepping on it: the trace
    // holds the last 10 s of pulses (each against the tracked grid: none off it) and of note-ons
    // (the manual timer sends them on time), and its version moves only when something is traced.
    SessionRig rig;
    auto& engine = rig.session->getEngine();
    auto* voice = engine.getVoice (0);
    voice->division = 4;
    for (size_t i = 0; i < voice->gatePattern.size(); ++i)
        voice->gatePattern[i] = true;
    engine.setVoiceDevice (voice, "out-1", "Synth 1");
    rig.devices.addInput ("in-1", "Clock One");
    rig.session->refreshDevices();
    ASSERT_EQ (rig.session->followInput ("in-1"), Session::Following::opened);
    EXPECT_EQ (rig.session->getClockTraceVersion(), 0u);

    const double pulseMs = 60000.0 / (120.0 * 24.0);
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    const double origin = rig.clock.nowMs();
    for (int k = 0; k < 24 * 30; ++k)
    {
        rig.playFor (origin + k * pulseMs - rig.clock.nowMs());
        rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock());
    }

    EXPECT_GT (rig.session->getClockTraceVersion(), 0u);
    const auto trace = rig.session->getClockTrace();
    EXPECT_EQ (trace.nowMs, rig.clock.nowMs());
    ASSERT_FALSE (trace.arrivals.empty());
    ASSERT_FALSE (trace.lateness.empty());
    EXPECT_NEAR ((double) trace.arrivals.size(), 10000.0 / pulseMs, 1.0);
    EXPECT_NEAR ((double) trace.lateness.size(), 10000.0 / 125.0, 1.0);
    for (const auto* samples : { &trace.arrivals, &trace.lateness })
    {
        EXPECT_GE (samples->front().timeMs, trace.nowMs - ClockTrace::kSpanMs);
        for (const auto& s : *samples)
            EXPECT_NEAR (s.valueMs, 0.0, 1.0e-3);
    }

    // Stopped (a clock that only falls silent is carried on, and our notes with it) and no pulse:
    // nothing traced, nothing to draw anew.
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStop());
    const auto stoppedVersion = rig.session->getClockTraceVersion();
    rig.playFor (500.0);
    EXPECT_EQ (rig.session->getClockTraceVersion(), stoppedVersion);
    rig.devices.feedInput ("in-1", juce::MidiMessage::midiStart());
    for (int k = 0; k < 3; ++k)
    {
        rig.playFor (pulseMs);
        rig.devices.feedInput ("in-1", juce::MidiMessage::midiClock());
    }
    EXPECT_NE (rig.session->getClockTraceVersion(), stoppedVersion);
}
