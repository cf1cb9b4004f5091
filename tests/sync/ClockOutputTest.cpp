// Zendrel as the clock: what its clock outputs send, on the manual clock, where every send time is
// exact (EngineRig::playFor does what the timer thread does).
#include "base/ExactEquality.h"
#include "engine/VoiceTables.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr juce::uint8 kPulse = 0xF8, kStart = 0xFA, kContinue = 0xFB, kStop = 0xFC, kSongPosition = 0xF2;

struct ClockByte
{
    double timeMs; // when it left
    int status;
    double meantMs = 0.0; // when it was meant to leave (its time stamp)
};

bool isClockMessage (const juce::MidiMessage& m)
{
    const int status = m.getRawData()[0];
    return status == kPulse || status == kStart || status == kContinue || status == kStop || status == kSongPosition;
}

/** The clock messages delivered to `device`, in order, with the time they left. */
std::vector<ClockByte> clockOf (const EngineRig& rig, const juce::String& device)
{
    std::vector<ClockByte> bytes;
    for (const auto& s : rig.devices.getSent())
        if (s.deviceIdentifier == device && s.delivered && isClockMessage (s.message))
            bytes.push_back ({ s.timeMs, s.message.getRawData()[0], s.message.getTimeStamp() });
    return bytes;
}

std::vector<double> timesOf (const std::vector<ClockByte>& bytes, int status)
{
    std::vector<double> times;
    for (const auto& b : bytes)
        if (b.status == status)
            times.push_back (b.timeMs);
    return times;
}

/** The pulses' meant times; each left at that time or, what a wait cannot resolve, up to the
    immediate window before it. */
std::vector<double> pulsesOf (const std::vector<ClockByte>& bytes)
{
    std::vector<double> times;
    for (const auto& b : bytes)
    {
        if (b.status != kPulse)
            continue;
        EXPECT_LE (b.timeMs, b.meantMs);
        EXPECT_GE (b.timeMs, b.meantMs - 0.05);
        times.push_back (b.meantMs);
    }
    return times;
}

int count (const std::vector<ClockByte>& bytes, int status) { return (int) timesOf (bytes, status).size(); }

/** The pulse times of a run at `bpm` from `t0`, as a follower expects them: n x 2500 / BPM. */
void expectPulsesOnTheGrid (const std::vector<double>& pulses, double t0, double bpm, const std::string& what)
{
    ASSERT_FALSE (pulses.empty()) << what;
    for (size_t n = 0; n < pulses.size(); ++n)
        ASSERT_NEAR (pulses[n], t0 + (double) n * 2500.0 / bpm, 1.0e-9) << what << ", pulse " << n;
}

/** Starts a steady 1/16 voice on `voiceDevice`, with clock output on dev-a at offset 0. */
void startSixteenthsWithClock (EngineRig& rig, const juce::String& voiceDevice)
{
    rig.makeSteady (0, voiceDevice);
    rig.engine->getVoice (0)->division = 4;
    rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
    rig.engine->start();
}
} // namespace

//==============================================================================================
TEST (ClockOutput, PulsesStartAndStopOnTheGridAtEachTempo)
{
    for (const float bpm : { 60.0f, 120.0f, 137.0f, 300.0f })
    {
        const std::string what = "at " + std::to_string (bpm) + " BPM";
        EngineRig rig;
        rig.engine->setTempo (bpm);
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        const double pressed = rig.clock.nowMs();
        rig.engine->start();
        rig.playFor (3000);
        const double stopped = rig.clock.nowMs();
        rig.engine->stop();
        rig.playFor (100);

        // Start 1 ms before pulse 0, which is the transport start: steps and pulses share it.
        const double t0 = pressed + 1.0;
        EXPECT_EQ (rig.engine->getTransportStartMs(), t0) << what;
        const auto bytes = clockOf (rig, "dev-a");
        ASSERT_GE (bytes.size(), 2u) << what;
        EXPECT_EQ (bytes.front().status, kStart) << what;
        EXPECT_EQ (bytes.front().timeMs, t0 - 1.0) << what;
        EXPECT_EQ (count (bytes, kStart), 1) << what;

        // The run's pulses, then Stop at the press of Stop; pulses go on after it (clock while
        // stopped), still on the same grid.
        const auto stop = timesOf (bytes, kStop);
        ASSERT_EQ (stop.size(), 1u) << what;
        EXPECT_EQ (stop[0], stopped) << what;
        expectPulsesOnTheGrid (pulsesOf (bytes), t0, bpm, what);
        EXPECT_EQ (count (bytes, kPulse), (int) std::floor ((stopped + 100.0 - t0) * bpm / 2500.0) + 1) << what;
    }
}

TEST (ClockOutput, EverySixthPulseFallsOnA16thStepAlsoAfterTempoChanges)
{
    // A 1/16 voice on dev-b, clock on dev-a. After each change of tempo both grids go on on the
    // beat timeline, so each note still has a pulse at its very time, six pulses apart.
    EngineRig rig;
    startSixteenthsWithClock (rig, "dev-b");

    for (const float bpm : { 120.0f, 97.0f, 300.0f, 61.5f })
    {
        rig.engine->setTempo (bpm);
        rig.devices.clearSent();
        rig.playFor (2000);

        const auto pulses = timesOf (clockOf (rig, "dev-a"), kPulse);
        const auto notes = rig.noteOns();
        ASSERT_GE (notes.size(), 3u) << bpm;

        // The first note after the change may come from the old grid's last slot; from then on
        // every note is on a pulse, and six pulses lie between two notes.
        for (size_t i = 1; i < notes.size(); ++i)
        {
            const auto at = std::find (pulses.begin(), pulses.end(), notes[i].timeMs);
            ASSERT_NE (at, pulses.end()) << "no pulse at note " << i << " at " << bpm << " BPM";
            const auto previous = std::find (pulses.begin(), pulses.end(), notes[i - 1].timeMs);
            if (previous != pulses.end())
            {
                EXPECT_EQ (at - previous, 6) << "note " << i << " at " << bpm << " BPM";
            }
        }
    }
}

TEST (ClockOutput, OffsetsMoveEachOutputAndANegativeOneDelaysTheStart)
{
    struct Case
    {
        float offsetA, offsetB;
        double startDelay; // after the press: 1 ms, plus the largest negative offset
    };
    const Case cases[] = { { 0.0f, 0.0f, 1.0 }, { 20.0f, 0.0f, 1.0 }, { -20.0f, 5.0f, 21.0 }, { -50.0f, 50.0f, 51.0 } };

    for (const auto& c : cases)
    {
        const std::string what = "offsets " + std::to_string (c.offsetA) + " and " + std::to_string (c.offsetB);
        EngineRig rig;
        rig.engine->addVoice();
        rig.makeSteady (0, "dev-a");
        rig.engine->setClockOutput ("dev-a", "Device A", true, c.offsetA);
        rig.engine->setClockOutput ("dev-b", "Device B", true, c.offsetB);
        rig.engine->setClockWhileStopped (false);
        const double pressed = rig.clock.nowMs();
        rig.engine->start();
        rig.playFor (1000);
        const double stopped = rig.clock.nowMs();
        rig.engine->stop();
        rig.playFor (200);

        const double t0 = pressed + c.startDelay;
        EXPECT_EQ (rig.engine->getTransportStartMs(), t0) << what;
        ASSERT_FALSE (rig.noteOns().empty()) << what;
        EXPECT_EQ (rig.noteOns().front().timeMs, t0) << what << ": notes start late too";

        for (const auto& [device, offset] : { std::pair { "dev-a", c.offsetA }, std::pair { "dev-b", c.offsetB } })
        {
            const auto bytes = clockOf (rig, device);
            ASSERT_GE (bytes.size(), 3u) << what;
            EXPECT_EQ (bytes.front().status, kStart) << what;
            EXPECT_NEAR (bytes.front().timeMs, t0 - 1.0 + offset, 1.0e-9) << what << " on " << device;
            EXPECT_GE (bytes.front().timeMs, pressed) << what << ": nothing before the press";
            expectPulsesOnTheGrid (pulsesOf (bytes), t0 + offset, 120.0, what + " on " + device);

            // Stop at its time plus the offset, or at once when that has passed; no pulse after it.
            EXPECT_EQ (bytes.back().status, kStop) << what << " on " << device;
            EXPECT_NEAR (bytes.back().timeMs, std::max (stopped, stopped + offset), 1.0e-9) << what << " on " << device;
        }
    }
}

TEST (ClockOutput, StopAndStartInQuickSuccessionKeepTheirOrder)
{
    // dev-a's -20 ms delays the start by 20 ms, so dev-b's Start (+10 ms) is due 30 ms after the
    // press: stopped 5 ms after it, dev-b gets neither Start nor Stop. Started again while a late
    // output's Stop still waits: the Stop goes first.
    struct Case
    {
        float offsetA, offsetB;
        bool restart;
        std::vector<int> expected; // statuses on dev-b, pulses left out
    };
    const Case cases[] = { { -20.0f, 10.0f, false, {} }, { 0.0f, 30.0f, true, { kStart, kStop, kStart } } };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setClockWhileStopped (false);
        rig.engine->setClockOutput ("dev-a", "Device A", true, c.offsetA);
        rig.engine->setClockOutput ("dev-b", "Device B", true, c.offsetB);
        rig.engine->start();
        rig.playFor (c.restart ? 100.0 : 5.0);
        rig.engine->stop();
        rig.playFor (5.0);
        if (c.restart)
            rig.engine->start();
        rig.playFor (100.0);

        std::vector<int> statuses;
        for (const auto& b : clockOf (rig, "dev-b"))
            if (b.status != kPulse)
                statuses.push_back (b.status);
        EXPECT_EQ (statuses, c.expected) << "offsets " << c.offsetA << " and " << c.offsetB;
    }
}

TEST (ClockOutput, TheClockByteGoesBeforeTheNotesOfTheSameInstant)
{
    // dev-a is a voice's output and a clock output at once.
    EngineRig rig;
    startSixteenthsWithClock (rig, "dev-a");
    rig.playFor (1000);

    const auto sent = rig.devices.getSent();
    int notesOnPulses = 0;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        if (! sent[i].message.isNoteOn())
            continue;

        // The first message of that instant on dev-a is the pulse.
        size_t first = i;
        while (first > 0 && exactlyEqual (sent[first - 1].timeMs, sent[i].timeMs))
            --first;
        EXPECT_TRUE (sent[first].message.isMidiClock()) << "note " << notesOnPulses;
        ++notesOnPulses;
    }
    EXPECT_EQ (notesOnPulses, 8);
}

TEST (ClockOutput, AWakeUpJustBeforeAPulseIsMetAsExactlyAsThePulse)
{
    // The timer thread spins for exact times always and for notes within a budget. A note just
    // before a pulse must be exact too: slept to plainly, it would wake late and carry the
    // pulse's time along with it. A wake-up with a note due about then is budgeted, and one that
    // sends nothing soon spins not at all.
    EngineRig rig;
    startSixteenthsWithClock (rig, "dev-b");
    rig.engine->getVoice (0)->humanize = 1.0f; // notes anywhere near the pulses
    rig.engine->setTempo (137.0f);

    struct Wake
    {
        double atMs;
        WakePrecision precision;
    };
    std::vector<Wake> wakes;
    const double end = rig.clock.nowMs() + 12000.0;
    for (double next = rig.engine->runDueWork(); next <= end; next = rig.engine->runDueWork())
    {
        wakes.push_back ({ next, rig.engine->nextRunPrecision() });
        rig.clock.setMs (std::max (next, rig.clock.nowMs()));
    }

    std::vector<double> pulses, notes;
    for (const auto& s : rig.devices.getSent())
        (s.message.isMidiClock() ? pulses : notes).push_back (s.timeMs);

    int nearPulses = 0, onlyNotes = 0;
    for (const auto& w : wakes)
    {
        const bool pulseNear = std::any_of (pulses.begin(), pulses.end(), [&] (double p)
                                            { return p >= w.atMs && p <= w.atMs + WakeLead::kMaxLeadMs; });
        const bool pulseThen = std::find (pulses.begin(), pulses.end(), w.atMs) != pulses.end();
        const bool noteNear = std::any_of (notes.begin(), notes.end(), [&] (double n)
                                           { return n >= w.atMs && n <= w.atMs + WakeLead::kMaxLeadMs; });

        if (pulseNear)
        {
            EXPECT_EQ (w.precision, WakePrecision::exact) << "at " << w.atMs;
            nearPulses += pulseThen ? 0 : 1;
        }
        else if (noteNear)
        {
            // A note waiting, or a step due about then (a step due at once goes from the run that
            // decides it).
            EXPECT_EQ (w.precision, WakePrecision::budgeted) << "a note far from any pulse, at " << w.atMs;
            ++onlyNotes;
        }
        else
        {
            EXPECT_EQ (w.precision, WakePrecision::any) << "sends nothing, at " << w.atMs;
        }
    }
    EXPECT_GT (nearPulses, 0) << "no wake-up fell just before a pulse: the case was not tried";
    EXPECT_GT (onlyNotes, 0) << "no note far from the pulses was budgeted";
}

TEST (ClockOutput, ClockWhileStoppedShowsTheTempoBeforeStartAndAfterStop)
{
    for (const bool whileStopped : { true, false })
    {
        EngineRig rig;
        rig.engine->setClockWhileStopped (whileStopped);
        EXPECT_EQ (rig.engine->isClockWhileStopped(), whileStopped);
        const double enabled = rig.clock.nowMs();
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        rig.playFor (1000);
        const auto before = pulsesOf (clockOf (rig, "dev-a"));

        if (whileStopped)
            expectPulsesOnTheGrid (before, enabled, 120.0, "stopped");
        else
            EXPECT_TRUE (before.empty());

        // Start re-anchors the grid: pulse 0 at the transport start.
        rig.engine->start();
        rig.playFor (500);
        rig.engine->stop();
        const double stopped = rig.clock.nowMs();
        rig.playFor (500);

        const auto bytes = clockOf (rig, "dev-a");
        const auto afterStop =
            std::count_if (bytes.begin(), bytes.end(),
                           [stopped] (const ClockByte& b) { return b.status == kPulse && b.timeMs > stopped; });
        EXPECT_EQ (afterStop, whileStopped ? 24 : 0) << "while stopped: " << whileStopped;
    }
}

TEST (ClockOutput, FollowingAClockPassesItOn)
{
    // dev-a sends 10 ms late; dev-b's negative offset counts as 0. Our own pulses do not go.
    EngineRig rig;
    rig.makeSteady (0, "dev-b");
    rig.engine->setClockOutput ("dev-a", "Device A", true, 10.0f);
    rig.engine->setClockOutput ("dev-b", "Device B", true, -10.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.devices.clearSent();

    const juce::MidiMessage sequence[] = { juce::MidiMessage::songPositionPointer (16),
                                           juce::MidiMessage::midiStart(),
                                           juce::MidiMessage::midiClock(),
                                           juce::MidiMessage::midiClock(),
                                           juce::MidiMessage::midiStop(),
                                           juce::MidiMessage::midiContinue(),
                                           juce::MidiMessage::midiClock() };
    std::vector<ClockByte> arrived;
    for (const auto& m : sequence)
    {
        arrived.push_back ({ rig.clock.nowMs(), m.getRawData()[0] });
        rig.feed (m);
        rig.playFor (EngineRig::kTickMs120);
    }
    rig.playFor (20); // dev-a's last pulse, before a missing pulse would make ours go

    for (const auto& [device, delay] : { std::pair { "dev-a", 10.0 }, std::pair { "dev-b", 0.0 } })
    {
        const auto bytes = clockOf (rig, device);
        ASSERT_EQ (bytes.size(), arrived.size()) << device;
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            EXPECT_EQ (bytes[i].status, arrived[i].status) << device << " message " << i;
            EXPECT_NEAR (bytes[i].timeMs, arrived[i].timeMs + delay, 1.0e-9) << device << " message " << i;
        }
    }

    // The Song Position Pointer goes on whole; the engine itself ignores it.
    for (const auto& s : rig.devices.getSent())
    {
        if (s.message.getRawData()[0] == kSongPosition)
        {
            EXPECT_EQ (s.message.getSongPositionPointerMidiBeat(), 16);
        }
    }
    EXPECT_FALSE (rig.noteOns().empty());
}

TEST (ClockOutput, OnlyWellFormedClockMessagesArePassedOn)
{
    // Clock statuses with data bytes, Song Position Pointers cut short, too long or with a byte of
    // 0x80 and above, handed to the clock outputs by whoever calls: none goes on, whether it
    // would leave at once, wait for a positive offset or queue behind a message still waiting.
    // (The longest would overwrite a queued message's size, and the send would read megabytes.)
    const std::vector<std::vector<juce::uint8>> malformed = {
        { kPulse, 0x00 },
        { kStart, 0x10, 0x20 },
        { kContinue, 0x01, 0x02, 0x03 },
        { kStop, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00 },
        { kPulse, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
        { kSongPosition, 0x10 },
        { kSongPosition, 0x80, 0x00 },
        { kSongPosition, 0x10, 0x7F, 0x00 },
    };

    enum class Path
    {
        atOnce,
        positiveOffset,
        behindAWaitingMessage
    };

    for (const auto path : { Path::atOnce, Path::positiveOffset, Path::behindAWaitingMessage })
    {
        EngineRig rig;
        rig.engine->setClockOutput ("dev-a", "Device A", true, path == Path::atOnce ? 0.0f : 10.0f);
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.devices.clearSent();

        int wellFormed = 0;
        if (path == Path::behindAWaitingMessage)
        {
            // One waits for the offset; the offset goes to 0 and what comes next queues behind it.
            rig.engine->forwardClockMessage (juce::MidiMessage::midiClock());
            ++wellFormed;
            rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        }

        for (const auto& bytes : malformed)
        {
            rig.engine->forwardClockMessage (juce::MidiMessage (bytes.data(), (int) bytes.size()));
            rig.clock.advanceMs (0.5);
        }

        rig.playFor (20);
        rig.engine->forwardClockMessage (juce::MidiMessage::midiClock());
        ++wellFormed;
        rig.playFor (20);

        const auto what = "path " + std::to_string ((int) path);
        int pulses = 0, others = 0;
        for (const auto& s : rig.devices.getSent())
            ++(s.message.getRawDataSize() == 1 && s.message.getRawData()[0] == kPulse ? pulses : others);
        EXPECT_EQ (pulses, wellFormed) << what;
        EXPECT_EQ (others, 0) << what << ": malformed messages went on";
    }
}

TEST (ClockOutput, AForwardedClockGoesOnNoFasterThanAClockOf1000Bpm)
{
    // However fast the followed clock's pulses come, no two pulses go to an output closer than a
    // pulse of 1000 BPM (2.5 ms); the rest are dropped and counted. Clocks up to 1000 BPM lose none.
    constexpr double kFastestPulseMs = 60000.0 / (1000.0 * 24.0);

    struct Case
    {
        const char* what;
        double intervalMs;
        int pulses;
    };
    const Case cases[] = {
        { "a million pulses a second for 0.1 s", 0.001, 100000 },
        { "a pulse every 1.3 ms", 1.3, 200 },
        { "exactly 1000 BPM", kFastestPulseMs, 200 },
        { "300 BPM", 60000.0 / (300.0 * 24.0), 100 },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        rig.engine->setClockOutput ("dev-b", "Device B", true, 10.0f); // through its queue
        rig.engine->setClockSource (ClockSource::MidiClock);
        rig.devices.clearSent();

        const double origin = rig.clock.nowMs();
        const double spanMs = c.intervalMs * (c.pulses - 1);
        for (int i = 0; i < c.pulses; ++i)
        {
            rig.clock.setMs (origin + i * c.intervalMs);
            rig.engine->forwardClockMessage (juce::MidiMessage::midiClock());
            if (i % 64 == 0)
                rig.engine->runDueWork();
        }
        rig.playFor (50);

        const bool lossless = c.intervalMs >= kFastestPulseMs;
        for (const auto* device : { "dev-a", "dev-b" })
        {
            std::vector<double> pulses; // when each was meant to leave (a send may be a little early)
            for (const auto& b : clockOf (rig, device))
                if (b.status == kPulse)
                    pulses.push_back (b.meantMs);
            double closestMs = std::numeric_limits<double>::infinity();
            for (size_t i = 1; i < pulses.size(); ++i)
                closestMs = std::min (closestMs, pulses[i] - pulses[i - 1]);
            EXPECT_GE (closestMs, kFastestPulseMs - 1.0e-9) << c.what << ", " << device;

            if (lossless)
            {
                EXPECT_EQ ((int) pulses.size(), c.pulses) << c.what << ", " << device;
            }
            else
            {
                EXPECT_LE ((double) pulses.size(), spanMs / kFastestPulseMs + 1.0) << c.what << ", " << device;
                EXPECT_GE ((double) pulses.size(), spanMs / kFastestPulseMs / 2.0) << c.what << ", " << device;
            }
        }

        const auto forwarded = (std::uint64_t) timesOf (clockOf (rig, "dev-a"), kPulse).size();
        EXPECT_EQ (rig.engine->getDroppedClockPulses(), (std::uint64_t) c.pulses - forwarded) << c.what;
    }
}

TEST (ClockOutput, AClockLossCarriesOnWithOurOwnPulsesUntilTheClockReturns)
{
    EngineRig rig;
    rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
    rig.engine->setClockSource (ClockSource::MidiClock);
    const double t0 = rig.clock.nowMs();
    rig.feed (juce::MidiMessage::midiStart());
    rig.feedTicks (24);
    rig.devices.clearSent();
    rig.playFor (2500); // no clock: the health check falls back to the internal clock

    // Ours go on from the first missing pulse, on the followed clock's grid from the beat it
    // reached, at the tempo it had: pulse n on its beat n / 24 since the Start. The missing one
    // goes when it counts as missing, a little after its time; no number is
    // skipped, and the lamp says "lost" only after the time-out.
    ASSERT_TRUE (rig.engine->isClockLost());
    const auto ours = clockOf (rig, "dev-a");
    ASSERT_GT (ours.size(), 2u);
    EXPECT_EQ (ours[0].status, kPulse);
    EXPECT_NEAR (ours[0].meantMs, t0 + 24 * EngineRig::kTickMs120, 1.0e-9);
    EXPECT_NEAR (ours[0].timeMs, t0 + (23.0 + ClockHandover::kMissingAfterPulses) * EngineRig::kTickMs120, 0.05);
    const auto pulses = pulsesOf (std::vector<ClockByte> (ours.begin() + 1, ours.end()));
    expectPulsesOnTheGrid (pulses, t0 + 25 * EngineRig::kTickMs120, 120.0, "after the loss");

    // Back: the clock is passed on again, one pulse for each that arrives, and ours end.
    rig.devices.clearSent();
    rig.feedTicks (48);
    ASSERT_FALSE (rig.engine->isClockLost());
    rig.playFor (EngineRig::kTickMs120 / 2);
    const auto bytes = clockOf (rig, "dev-a");
    EXPECT_EQ (count (bytes, kPulse), 48);
    EXPECT_EQ (count (bytes, kStop), 0) << "the master did not stop";
}

TEST (ClockOutput, AnOutputThatLeavesGetsNothingAndItsReturnGetsThePulsesOnTheGrid)
{
    EngineRig rig;
    rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
    rig.engine->start();
    const double t0 = rig.engine->getTransportStartMs();
    rig.playFor (500);

    rig.devices.removeOutput ("dev-a");
    rig.refreshDevices();
    rig.devices.clearSent();
    rig.playFor (500);
    EXPECT_TRUE (rig.devices.getSent().empty()) << "sent to an output that left";
    EXPECT_FALSE (rig.engine->isClockOutputConnected (0));
    ASSERT_EQ (rig.engine->getClockOutputs().size(), 1u) << "kept while away";

    // Back under another identifier (the name decides): the clock goes there, on the same grid.
    rig.devices.addOutput ("dev-c", "Device A");
    rig.refreshDevices();
    rig.playFor (500);
    EXPECT_TRUE (rig.engine->isClockOutputConnected (0));
    EXPECT_EQ (rig.engine->getClockOutputs()[0].deviceID, "dev-c");
    const auto pulses = pulsesOf (clockOf (rig, "dev-c"));
    ASSERT_GE (pulses.size(), 20u);
    for (const double t : pulses)
    {
        const double n = (t - t0) * 120.0 / 2500.0;
        EXPECT_NEAR (n, std::round (n), 1.0e-6) << "off the grid at " << t - t0;
    }

    // Stopped giving clock: nothing more.
    rig.engine->setClockOutput ("dev-c", "Device A", false, 0.0f);
    rig.devices.clearSent();
    rig.playFor (500);
    EXPECT_TRUE (clockOf (rig, "dev-c").empty() || clockOf (rig, "dev-c").back().status == kStop);
    EXPECT_TRUE (rig.engine->getClockOutputs().empty());
}

TEST (ClockOutput, StopGoesAtEveryEndOfPlaying)
{
    // Play/Pause and Stop both stop the engine; a load stops it first and plays the loaded set-up
    // from a fresh start (as the load command does); a switch to a followed clock ends our own run
    // (its first health check, 100 ms later, would find no clock and carry on with our pulses).
    struct Case
    {
        const char* what;
        std::function<void (EngineRig&, const juce::String& setUp)> end;
        double playedAfterMs;
        bool startsAgain;
    };
    const Case cases[] = {
        { "Stop", [] (EngineRig& r, const juce::String&) { r.engine->stop(); }, 500.0, false },
        { "a load",
          [] (EngineRig& r, const juce::String& setUp)
          {
              const auto outcome = ConfigurationFile::loadData (*r.engine, setUp.toRawUTF8(), setUp.getNumBytesAsUTF8());
              ASSERT_EQ (outcome.kind, ConfigurationOutcome::Kind::loaded) << outcome.getText();
          },
          500.0, true },
        { "a switch to MIDI clock", [] (EngineRig& r, const juce::String&) { r.engine->setClockSource (ClockSource::MidiClock); },
          50.0, false },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.makeSteady (0, "dev-b");
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        rig.engine->setClockWhileStopped (false);
        const auto setUp = juce::JSON::toString (rig.engine->getState(), true);
        rig.engine->start();
        const double t0 = rig.engine->getTransportStartMs();
        rig.playFor (500);
        const double ended = rig.clock.nowMs();
        c.end (rig, setUp);
        rig.playFor (c.playedAfterMs);

        const auto bytes = clockOf (rig, "dev-a");
        const auto stop = std::find_if (bytes.begin(), bytes.end(), [] (const ClockByte& b) { return b.status == kStop; });
        ASSERT_NE (stop, bytes.end()) << c.what << ": no Stop";
        EXPECT_EQ (stop->timeMs, ended) << c.what;
        const std::vector<ClockByte> run (bytes.begin(), stop), after (stop + 1, bytes.end());
        ASSERT_FALSE (run.empty()) << c.what;
        EXPECT_EQ (run.front().status, kStart) << c.what;
        EXPECT_EQ (count (run, kPulse), (int) std::floor ((ended - t0) * 120.0 / 2500.0) + 1)
            << c.what << ": every pulse of the run up to its end";

        if (c.startsAgain)
        {
            ASSERT_FALSE (after.empty()) << c.what;
            EXPECT_EQ (after.front().status, kStart) << c.what << ": the loaded set-up plays from a Start";
            EXPECT_EQ (count (after, kStop), 0) << c.what;
        }
        else
        {
            EXPECT_TRUE (after.empty()) << c.what << ": nothing after the Stop";
        }
    }
}

TEST (ClockOutput, AnOutputReRoutedWhileSendingGetsNothingStaleAndResumesOnTheGrid)
{
    // While the clock runs, its output goes through a change; from then on `silent` gets nothing at
    // all (no message to a slot its device left), and `resumed` gets the pulses of the same grid.
    struct Case
    {
        const char* what;
        std::function<void (EngineRig&)> change;
        const char* silent;
        const char* resumed;
    };
    const Case cases[] = {
        { "unplugged, another device plugged into its place, then replugged",
          [] (EngineRig& r)
          {
              r.devices.removeOutput ("dev-a");
              r.refreshDevices();
              r.devices.addOutput ("dev-c", "Device C");
              r.refreshDevices();
              r.playFor (300);
              r.devices.addOutput ("dev-a", "Device A");
              r.refreshDevices();
          },
          "dev-c", "dev-a" },
        { "moved to another device",
          [] (EngineRig& r)
          {
              r.engine->setClockOutput ("dev-a", "Device A", false, 0.0f);
              r.engine->setClockOutput ("dev-b", "Device B", true, 0.0f);
          },
          "dev-a", "dev-b" },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
        rig.engine->start();
        const double t0 = rig.engine->getTransportStartMs();
        rig.playFor (500);
        c.change (rig);
        const double changed = rig.clock.nowMs();
        rig.playFor (500);

        for (const auto& s : rig.devices.getSent())
        {
            const bool stale = s.deviceIdentifier == c.silent && s.timeMs > changed;
            const bool stopOfTheMove = s.message.isMidiStop() && exactlyEqual (s.timeMs, changed);
            EXPECT_FALSE (stale && ! stopOfTheMove) << c.what << ": sent to " << c.silent << " at " << s.timeMs - t0;
            EXPECT_TRUE (s.delivered) << c.what << ": sent to a device that had left, at " << s.timeMs - t0;
        }

        std::vector<double> resumed;
        for (const auto& b : clockOf (rig, c.resumed))
            if (b.status == kPulse && b.timeMs > changed)
                resumed.push_back (b.meantMs);
        ASSERT_GE (resumed.size(), 20u) << c.what << ": the pulses did not resume on " << c.resumed;
        for (size_t i = 0; i < resumed.size(); ++i)
        {
            const double n = (resumed[i] - t0) * 120.0 / 2500.0;
            EXPECT_NEAR (n, std::round (n), 1.0e-6) << c.what << ": off the grid at " << resumed[i] - t0;
            if (i > 0)
            {
                EXPECT_NEAR (resumed[i] - resumed[i - 1], 2500.0 / 120.0, 1.0e-6) << c.what << ": a pulse lost or doubled";
            }
        }
        EXPECT_LE (resumed.front() - changed, 2500.0 / 120.0) << c.what << ": resumed with the next pulse";
    }
}

//==============================================================================================
TEST (ClockOutputSetUp, SavedOnlyWhenNotDefaultAndLoadedBack)
{
    EngineRig fresh;
    const auto freshLine = juce::JSON::toString (fresh.engine->getState(), true);
    EXPECT_FALSE (freshLine.contains ("\"sync\""));

    // Settings that are back at their defaults save the same line as a fresh program.
    fresh.engine->setClockOutput ("dev-a", "Device A", true, 5.0f);
    fresh.engine->setClockWhileStopped (false);
    fresh.engine->setClockOutput ("dev-a", "Device A", false, 0.0f);
    fresh.engine->setClockWhileStopped (true);
    EXPECT_EQ (juce::JSON::toString (fresh.engine->getState(), true), freshLine);

    EngineRig saved;
    saved.engine->setClockOutput ("dev-b", "Device B", true, -12.5f);
    saved.engine->setClockOutput ("gone", "Synth Away", true, 30.0f);
    saved.engine->setClockWhileStopped (false);
    const auto line = juce::JSON::toString (saved.engine->getState(), true);
    EXPECT_TRUE (line.contains ("\"version\": \"1.1\""));

    EngineRig loaded;
    loaded.engine->setState (juce::JSON::parse (line));
    const auto outputs = loaded.engine->getClockOutputs();
    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].deviceID, "dev-b");
    EXPECT_EQ (outputs[0].deviceName, "Device B");
    EXPECT_EQ (outputs[0].offsetMs, -12.5f);
    EXPECT_EQ (outputs[1].deviceName, "Synth Away");
    EXPECT_TRUE (loaded.engine->isClockOutputConnected (0));
    EXPECT_FALSE (loaded.engine->isClockOutputConnected (1));
    EXPECT_FALSE (loaded.engine->isClockWhileStopped());
    EXPECT_EQ (juce::JSON::toString (loaded.engine->getState(), true), line);

    // A document without "sync" has no clock output.
    loaded.engine->setState (juce::JSON::parse (freshLine));
    EXPECT_TRUE (loaded.engine->getClockOutputs().empty());
    EXPECT_TRUE (loaded.engine->isClockWhileStopped());
}

TEST (ClockOutputSetUp, ALoadAppliesEveryClockSettingOfTheFileAtOnce)
{
    // A set-up loaded while stopped, over whatever clock went before it: its outputs, offsets and
    // "Clock while stopped" hold from the load on, as for one opened at start-up.
    struct Case
    {
        const char* what;
        bool whileStoppedBefore, playedBefore;
        bool fileWhileStopped;
        const char* fileDevice;
        float fileOffsetMs;
    };
    const Case cases[] = {
        { "pulses on, the file's off", true, false, false, "dev-a", 0.0f },
        { "pulses on, the file's off, after playing", true, true, false, "dev-a", 0.0f },
        { "pulses off after playing, the file's on", false, true, true, "dev-a", 0.0f },
        { "the file's output elsewhere with an offset", true, false, true, "dev-b", 12.5f },
        { "the file's output elsewhere, off while stopped", true, true, false, "dev-b", -8.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig saved;
        saved.engine->setClockOutput (c.fileDevice, "", true, c.fileOffsetMs);
        saved.engine->setClockWhileStopped (c.fileWhileStopped);
        const auto document = saved.engine->getState();

        for (const bool atStartUp : { false, true })
        {
            SCOPED_TRACE (atStartUp ? "opened at start-up" : "loaded over another set-up");
            EngineRig rig;
            if (! atStartUp)
            {
                rig.engine->setClockOutput ("dev-a", "Device A", true, 0.0f);
                rig.engine->setClockWhileStopped (c.whileStoppedBefore);
                rig.playFor (500.0);
                if (c.playedBefore)
                {
                    rig.engine->start();
                    rig.playFor (700.0);
                    rig.engine->stop();
                    rig.playFor (300.0);
                }
            }

            const size_t sentBefore[] = { clockOf (rig, "dev-a").size(), clockOf (rig, "dev-b").size() };
            rig.engine->setState (document);
            EXPECT_EQ (rig.engine->isClockWhileStopped(), c.fileWhileStopped);
            const double loaded = rig.clock.nowMs();
            rig.playFor (1000.0);

            for (const char* device : { "dev-a", "dev-b" })
            {
                const auto bytes = clockOf (rig, device);
                std::vector<double> after;
                for (size_t i = sentBefore[juce::String (device) == "dev-a" ? 0 : 1]; i < bytes.size(); ++i)
                    after.push_back (bytes[i].meantMs);
                const bool gets = c.fileWhileStopped && juce::String (device) == c.fileDevice;
                if (! gets)
                {
                    EXPECT_TRUE (after.empty()) << after.size() << " pulses on " << device;
                    continue;
                }
                ASSERT_GE (after.size(), 47u) << device; // 48 a second at 120 BPM
                expectPulsesOnTheGrid (after, after.front(), 120.0, device);
                EXPECT_NEAR (after.front(), loaded + std::max (0.0f, c.fileOffsetMs), 2500.0 / 120.0) << device;
            }
        }
    }
}

TEST (ClockOutputSetUp, HostileValuesConvert)
{
    const auto entry = [] (juce::var id, juce::var name, juce::var offset)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("deviceID", id);
        o->setProperty ("deviceName", name);
        o->setProperty ("offsetMs", offset);
        return juce::var (o);
    };
    const auto documentWith = [] (juce::var sync)
    {
        auto* d = new juce::DynamicObject();
        d->setProperty ("sync", sync);
        return juce::var (d);
    };
    const auto syncOf = [] (juce::var outputs, juce::var whileStopped)
    {
        auto* s = new juce::DynamicObject();
        s->setProperty ("clockOutputs", outputs);
        if (! whileStopped.isUndefined())
            s->setProperty ("clockWhileStopped", whileStopped);
        return juce::var (s);
    };

    juce::Array<juce::var> many;
    for (int i = 0; i < 70; ++i)
        many.add (entry ("id-" + juce::String (i), "name " + juce::String (i), i));

    struct Case
    {
        const char* what;
        juce::var sync;
        int outputs;
        float firstOffset;
        bool whileStopped;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const auto absent = juce::var::undefined();
    const Case cases[] = {
        { "not an object", juce::var (5), 0, 0.0f, true },
        { "clockOutputs not an array", syncOf ("dev-a", absent), 0, 0.0f, true },
        { "offset as text", syncOf (juce::Array<juce::var> { entry ("dev-a", "Device A", "-7.5") }, absent), 1, -7.5f,
          true },
        { "offset out of range", syncOf (juce::Array<juce::var> { entry ("dev-a", "Device A", 1.0e9) }, absent), 1,
          50.0f, true },
        { "offset -infinity", syncOf (juce::Array<juce::var> { entry ("dev-a", "Device A", -inf) }, absent), 1, -50.0f,
          true },
        { "offset NaN", syncOf (juce::Array<juce::var> { entry ("dev-a", "Device A", std::nan ("")) }, absent), 1, 0.0f,
          true },
        { "identifier as a number", syncOf (juce::Array<juce::var> { entry (5, juce::var(), 1) }, absent), 1, 1.0f,
          true },
        { "an entry that is not an object", syncOf (juce::Array<juce::var> { juce::var (3) }, absent), 0, 0.0f, true },
        { "70 entries", syncOf (many, absent), 64, 0.0f, true },
        { "clockWhileStopped as text", syncOf (juce::var(), "0"), 0, 0.0f, false },
        { "clockWhileStopped null", syncOf (juce::var(), juce::var()), 0, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setState (documentWith (c.sync));
        const auto outputs = rig.engine->getClockOutputs();
        EXPECT_EQ ((int) outputs.size(), c.outputs) << c.what;
        if (! outputs.empty())
        {
            EXPECT_EQ (outputs[0].offsetMs, c.firstOffset) << c.what;
        }
        EXPECT_EQ (rig.engine->isClockWhileStopped(), c.whileStopped) << c.what;
    }
}
