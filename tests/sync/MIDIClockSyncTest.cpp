#include "sync/MIDIClockSync.h"

#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
double pulseIntervalMs (double bpm) { return 60000.0 / (bpm * MIDIClockSync::kPulsesPerBeat); }

// "start 0..2 stop 3..4" becomes start, tick 0, tick 1, tick 2, stop, tick 3, tick 4.
std::vector<std::string> expandEvents (const juce::String& text)
{
    std::vector<std::string> events;
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (token.contains (".."))
            for (int t = token.upToFirstOccurrenceOf ("..", false, false).getIntValue();
                 t <= token.fromFirstOccurrenceOf ("..", false, false).getIntValue(); ++t)
                events.push_back ("tick " + std::to_string (t));
        else
            events.push_back (token.toStdString());
    }
    return events;
}
} // namespace

// The follower is fed the way the program feeds it: as the callback of an input opened through
// the device seam.
class MIDIClockSyncTest : public ::testing::Test
{
protected:
    MIDIClockSyncTest()
    {
        sync.onStart = [this] { events.push_back ("start"); };
        sync.onStop = [this] { events.push_back ("stop"); };
        sync.onClockTick = [this] (int tick) { events.push_back ("tick " + std::to_string (tick)); };

        devices.addInput ("clock-in", "Clock In");
        input = devices.openInput ("clock-in", sync);
        input->start();
    }

    ~MIDIClockSyncTest() override { input->stop(); }

    void send (const juce::MidiMessage& message) { EXPECT_TRUE (devices.feedInput ("clock-in", message)); }

    /** n pulses at a steady tempo, the first one interval after the current time; the estimate
        after each pulse. */
    std::vector<double> pulsesAt (double bpm, int n)
    {
        const auto start = clock.nowMs();
        std::vector<double> readings;
        for (int i = 1; i <= n; ++i)
        {
            clock.setMs (start + i * pulseIntervalMs (bpm));
            send (juce::MidiMessage::midiClock());
            readings.push_back (sync.getBpm());
        }
        return readings;
    }

    void resetAll()
    {
        sync.reset();
        events.clear();
    }

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MIDIClockSync sync { clock };
    std::unique_ptr<MidiDevices::Input> input;
    std::vector<std::string> events;
};

TEST_F (MIDIClockSyncTest, SteadyClockIsFirstEstimatedAtTheTwentyFourthPulse)
{
    // Each row starts from reset() after the previous row's stream.
    struct Case
    {
        double bpm, estimate;
    };
    const Case cases[] = { { 120.0, 120.0 }, { 90.0, 90.0 }, { 10.0, 20.0 }, { 400.0, 300.0 }, { 60.0, 60.0 } };

    for (const auto& c : cases)
    {
        resetAll();
        clock.advanceMs (5000.0);
        const auto readings = pulsesAt (c.bpm, 300); // more than three windows: the ring wraps

        for (int i = 0; i < 23; ++i)
            ASSERT_EQ (readings[(size_t) i], 120.0) << c.bpm << " BPM, pulse " << i + 1;
        for (size_t i = 23; i < readings.size(); ++i)
            ASSERT_NEAR (readings[i], c.estimate, 1e-9) << c.bpm << " BPM, pulse " << i + 1;
    }
}

TEST_F (MIDIClockSyncTest, SmoothingDependsOnHowFarTheNewEstimateIs)
{
    // The 24th pulse at 90 BPM restarts the window there; 23 pulses later the next estimate
    // measures the sender's new tempo, 90 + offset.
    struct Case
    {
        double offset, expected;
    };
    const Case cases[] = {
        { 0.9, 0.95 * 90.0 + 0.05 * 90.9 },
        { -0.9, 0.95 * 90.0 + 0.05 * 89.1 },
        { 1.1, 0.7 * 90.0 + 0.3 * 91.1 },
        { -4.9, 0.7 * 90.0 + 0.3 * 85.1 },
        { 5.1, 95.1 }, // a jump: taken as is
        { -20.0, 70.0 },
    };

    for (const auto& c : cases)
    {
        resetAll();
        clock.advanceMs (5000.0);
        ASSERT_NEAR (pulsesAt (90.0, 24).back(), 90.0, 1e-9);

        const auto readings = pulsesAt (90.0 + c.offset, 23);
        for (int i = 0; i < 22; ++i)
            ASSERT_NEAR (readings[(size_t) i], 90.0, 1e-9) << "no estimate while the window refills";
        EXPECT_NEAR (readings.back(), c.expected, 1e-9) << "offset " << c.offset;
    }
}

TEST_F (MIDIClockSyncTest, ResetAndResetTimingWindow)
{
    struct Case
    {
        bool fullReset;
        double beforeEstimate;
        bool receivingRightAfter;
        juce::String firstEvents;
    };
    const Case cases[] = {
        { true, 120.0, false, "start 0..1" }, // idle again: the next pulse starts the transport
        { false, 150.0, true, "200..201" }, // only the window: tempo and counting carry on
    };

    for (const auto& c : cases)
    {
        resetAll();
        clock.advanceMs (5000.0);
        send (juce::MidiMessage::midiStart());
        ASSERT_NEAR (pulsesAt (150.0, 200).back(), 150.0, 1e-9);
        events.clear();

        if (c.fullReset)
            sync.reset();
        else
            sync.resetTimingWindow();

        EXPECT_EQ (sync.isReceivingClock(), c.receivingRightAfter);
        const auto readings = pulsesAt (90.0, 30);

        for (int i = 0; i < 23; ++i)
            ASSERT_NEAR (readings[(size_t) i], c.beforeEstimate, 1e-9) << "pulse " << i + 1;
        EXPECT_NEAR (readings[23], 90.0, 1e-9);

        const auto expected = expandEvents (c.firstEvents);
        EXPECT_EQ (std::vector<std::string> (events.begin(), events.begin() + (long) expected.size()), expected);
    }
}

TEST_F (MIDIClockSyncTest, TransportCallbacksAndTickIndexes)
{
    // S Start, C Continue, T Stop, N messages the follower ignores, a number: that many pulses.
    struct Case
    {
        juce::String script, events;
    };
    const Case cases[] = {
        { "S 30 T C 10", "start 0..29 stop start 30..39" },
        { "5", "start 0..4" }, // no Start: the first pulse starts at tick 0
        { "S 10 S 3", "start 0..9 start 0..2" }, // Start counts from 0 again
        { "3 T 2", "start 0..2 stop 3..4" }, // pulses after Stop keep counting, no new start
        { "N S N 2 N", "start 0..1" },
    };

    const juce::MidiMessage ignored[] = {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 7, 100),
        juce::MidiMessage::songPositionPointer (16),
        juce::MidiMessage (0xFE), // active sensing
        juce::MidiMessage::createSysExMessage ("\x7d\x01", 2),
    };

    for (const auto& c : cases)
    {
        resetAll();
        for (const auto& step : juce::StringArray::fromTokens (c.script, " ", ""))
        {
            if (step == "S")
                send (juce::MidiMessage::midiStart());
            else if (step == "C")
                send (juce::MidiMessage::midiContinue());
            else if (step == "T")
                send (juce::MidiMessage::midiStop());
            else if (step == "N")
                for (const auto& m : ignored)
                    send (m);
            else
                pulsesAt (120.0, step.getIntValue());
        }

        const auto expected = expandEvents (c.events);
        EXPECT_EQ (events, expected) << c.script;
        const auto lastTick = juce::String (expected.back()).fromFirstOccurrenceOf (" ", false, false);
        EXPECT_EQ (sync.getTickCount(), lastTick.getIntValue() + 1) << c.script;
    }
}

TEST_F (MIDIClockSyncTest, ReceivingWhileTheLastPulseIsYoungerThanTwoSeconds)
{
    struct Case
    {
        int pulses;
        double waitMs;
        bool receiving;
    };
    const Case cases[] = {
        { 0, 0.0, false },    { 1, 0.0, true },     { 1, 1900.0, true },
        { 1, 2100.0, false }, { 50, 1900.0, true }, { 50, 2100.0, false },
    };

    for (const auto& c : cases)
    {
        resetAll();
        clock.advanceMs (5000.0);
        pulsesAt (120.0, c.pulses);
        clock.advanceMs (c.waitMs);
        EXPECT_EQ (sync.isReceivingClock(), c.receiving) << c.pulses << " pulses, " << c.waitMs << " ms later";
    }

    sync.reset();
    EXPECT_FALSE (sync.isReceivingClock());
}

TEST_F (MIDIClockSyncTest, PauseLongerThanTheWindowRecoversWithinOneBeat)
{
    struct Case
    {
        double before, pauseMs, after;
    };
    const Case cases[] = {
        { 120.0, 5000.0, 120.0 }, { 120.0, 3000.0, 90.0 }, { 60.0, 10000.0, 180.0 }, { 200.0, 2500.0, 200.0 }
    };

    for (const auto& c : cases)
    {
        resetAll();
        ASSERT_NEAR (pulsesAt (c.before, 200).back(), c.before, 1e-9);
        clock.advanceMs (c.pauseMs);

        const auto readings = pulsesAt (c.after, 48);
        EXPECT_LT (readings[0], c.after - 5.0) << "the pause itself reads as a slow tempo";
        for (size_t i = 23; i < readings.size(); ++i)
            ASSERT_NEAR (readings[i], c.after, 1e-9) << c.before << " -> " << c.after << ", pulse " << i + 1;
    }
}

TEST_F (MIDIClockSyncTest, SlowRampIsFollowedWithoutRestarts)
{
    // The sender's tempo moves linearly from pulse to pulse. A restart would move the estimate by
    // more than 5 BPM at once; smoothing moves it by at most 0.3 x 5.
    struct Case
    {
        double from, to;
        int beats;
        double maxError;
    };
    const Case cases[] = { { 120.0, 130.0, 120, 1.0 }, { 140.0, 100.0, 240, 1.5 }, { 100.0, 160.0, 60, 5.0 } };

    for (const auto& c : cases)
    {
        resetAll();
        pulsesAt (c.from, 200);

        const auto pulses = c.beats * MIDIClockSync::kPulsesPerBeat;
        auto previous = sync.getBpm();
        double worst = 0.0;
        for (int i = 1; i <= pulses; ++i)
        {
            const auto tempo = c.from + (c.to - c.from) * i / pulses;
            clock.advanceMs (pulseIntervalMs (tempo));
            send (juce::MidiMessage::midiClock());

            const auto estimate = sync.getBpm();
            ASSERT_LE (std::abs (estimate - previous), 1.5) << c.from << " -> " << c.to << ", pulse " << i;
            worst = std::max (worst, std::abs (estimate - tempo));
            previous = estimate;
        }

        EXPECT_LT (worst, c.maxError) << c.from << " -> " << c.to;
    }
}

TEST_F (MIDIClockSyncTest, QueriesFromOtherThreadsWhilePulsesArrive)
{
    constexpr int kPulses = 2000;
    std::atomic<bool> done { false };
    std::thread reader (
        [&]
        {
            while (! done)
            {
                const auto bpm = sync.getBpm();
                EXPECT_TRUE (bpm >= 20.0 && bpm <= 300.0);
                EXPECT_GE (sync.getTickCount(), 0);
                sync.isReceivingClock();
            }
        });

    pulsesAt (120.0, kPulses);
    done = true;
    reader.join();

    EXPECT_EQ (sync.getTickCount(), kPulses);
    EXPECT_NEAR (sync.getBpm(), 120.0, 1e-9);
}

TEST_F (MIDIClockSyncTest, MalformedClockMessagesAreIgnoredAndNotPassedOn)
{
    // A clock status with data bytes after it (a faulty sender, or one confused by running
    // status) and a Song Position Pointer of the wrong length or with a byte of 0x80 and above:
    // no transport, no pulse, nothing for clock output. The well-formed ones after them count.
    std::vector<std::vector<juce::uint8>> passedOn;
    sync.onClockMessage = [&passedOn] (const juce::MidiMessage& m)
    { passedOn.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize()); };

    const std::vector<std::vector<juce::uint8>> malformed = {
        { 0xF8, 0x00 },
        { 0xFA, 0x10, 0x20 },
        { 0xFB, 0x01, 0x02, 0x03 },
        { 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00 },
        { 0xF8, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
        { 0xF2, 0x10 },
        { 0xF2, 0x80, 0x00 },
        { 0xF2, 0x00, 0xFF },
        { 0xF2, 0x10, 0x20, 0x30 },
    };

    for (const auto& bytes : malformed)
        send (juce::MidiMessage (bytes.data(), (int) bytes.size()));

    EXPECT_TRUE (events.empty()) << events.size() << " callbacks for malformed messages";
    EXPECT_TRUE (passedOn.empty()) << passedOn.size() << " malformed messages passed on";
    EXPECT_FALSE (sync.isReceivingClock());
    EXPECT_EQ (sync.getTickCount(), 0);

    send (juce::MidiMessage::songPositionPointer (0x3FFF));
    send (juce::MidiMessage::midiStart());
    pulsesAt (120.0, 2);
    send (juce::MidiMessage::midiStop());

    EXPECT_EQ (events, expandEvents ("start 0..1 stop"));
    const std::vector<std::vector<juce::uint8>> wellFormed = {
        { 0xF2, 0x7F, 0x7F }, { 0xFA }, { 0xF8 }, { 0xF8 }, { 0xFC }
    };
    EXPECT_EQ (passedOn, wellFormed);
}
