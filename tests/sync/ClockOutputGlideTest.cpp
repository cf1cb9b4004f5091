// A clock output's offset moved while it gives clock: its pulses glide to the new offset instead
// of bunching or leaving a gap, on our own clock (playing and stopped) and on a followed one.
#include "sync/ClockOutputRouting.h"

#include "tests/support/EngineRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
struct TempoHost final : ClockOutputRouting::Host
{
    const OwnedCriticalSection& getClockOutputsLock() const noexcept override { return lock; }
    float getEffectiveTempo() const override { return bpm; }
    void clockOutputsChanged() override {}

    OwnedCriticalSection lock;
    float bpm = 120.0f;
};

/** Clock outputs over the recording fake, driven as the timer thread drives them, at any tempo
    (a Link session's 999 BPM too). */
struct OutputRig
{
    explicit OutputRig (float bpm)
    {
        host.bpm = bpm;
        devices.addOutput ("dev-a", "Device A");
        pool.refreshDevices();
    }

    void setOffset (float offsetMs) { routing.setClockOutput ("dev-a", "Device A", true, offsetMs); }

    /** Sends what falls due until `endMs`, waking exactly when the outputs ask. */
    void playUntil (double endMs)
    {
        for (;;)
        {
            const OwnedCriticalSection::ScopedLockType sl (host.lock);
            outputs.sendDue (clock.nowMs(), host.bpm);
            const double next = outputs.nextDueMs();
            if (next > endMs)
                break;
            clock.setMs (std::max (next, clock.nowMs()));
        }
        clock.setMs (endMs);
    }

    /** The pulses' meant times, in the order they went. */
    std::vector<double> pulses() const
    {
        std::vector<double> times;
        for (const auto& s : devices.getSent())
            if (s.message.isMidiClock())
                times.push_back (s.message.getTimeStamp());
        return times;
    }

    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MIDIOutputPool pool { devices };
    TempoHost host;
    ClockOutputs outputs { pool, host.lock };
    ClockOutputRouting routing { host, pool, outputs, clock };
};

struct Move
{
    float fromMs, toMs;
};
const Move kMoves[] = { { 0.0f, -30.0f }, { 0.0f, 30.0f }, { -50.0f, 50.0f } };

/** Each interval within half a nominal one of nominal. */
void expectIntervalsNearNominal (const std::vector<double>& pulses, double intervalMs)
{
    for (size_t i = 1; i < pulses.size(); ++i)
    {
        EXPECT_GE (pulses[i] - pulses[i - 1], 0.5 * intervalMs - 1.0e-9) << "pulses " << i - 1 << " and " << i;
        EXPECT_LE (pulses[i] - pulses[i - 1], 1.5 * intervalMs + 1.0e-9) << "pulses " << i - 1 << " and " << i;
    }
}
} // namespace

TEST (ClockOutputGlide, AMovedOffsetIsReachedOverABeatOrAsManyPulsesAsTheStretchAllows)
{
    struct Case
    {
        float bpm;
        Move move;
        int glidePulses; // by which pulse after the move the new offset is reached
    };
    const Case cases[] = {
        { 120.0f, kMoves[0], 24 }, { 120.0f, kMoves[1], 24 }, { 120.0f, kMoves[2], 24 },
        { 999.0f, kMoves[0], 24 }, { 999.0f, kMoves[1], 24 }, { 999.0f, kMoves[2], 80 },
    };

    for (const auto& c : cases)
    {
        for (const bool playing : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.bpm << " BPM, " << c.move.fromMs << " -> " << c.move.toMs << " ms, "
                                             << (playing ? "playing" : "stopped"));
            OutputRig rig (c.bpm);
            const double intervalMs = 60000.0 / (c.bpm * 24.0);

            // Playing: a run from a start 60 ms ahead; stopped: the pulses that show the tempo,
            // from the moment the output gives clock.
            double originMs = rig.clock.nowMs();
            if (playing)
            {
                rig.routing.setClockWhileStopped (false);
                rig.setOffset (c.move.fromMs);
                originMs += 60.0;
                const OwnedCriticalSection::ScopedLockType sl (rig.host.lock);
                rig.outputs.start (originMs, c.bpm);
            }
            else
            {
                rig.setOffset (c.move.fromMs);
            }

            rig.playUntil (originMs + 1000.0);
            const auto sentBefore = rig.pulses().size();
            rig.setOffset (c.move.toMs);
            const double endMs = rig.clock.nowMs() + 2000.0;
            rig.playUntil (endMs);

            const auto pulses = rig.pulses();
            ASSERT_GT (pulses.size(), sentBefore + (size_t) c.glidePulses);
            expectIntervalsNearNominal (pulses, intervalMs);

            // The pulses sent are consecutive pulses of the grid, none skipped or doubled: before
            // the move at the old offset, from the glide's end at the new one. (Stopped, the first
            // is the first whose time had not passed when the output began.)
            const auto first = std::llround ((pulses.front() - c.move.fromMs - originMs) / intervalMs);
            EXPECT_TRUE (playing || first >= 0) << first;
            EXPECT_EQ (first, playing ? 0 : first);
            int wrong = 0;
            for (size_t k = 0; k < pulses.size(); ++k)
            {
                const double grid = originMs + (double) (first + (std::int64_t) k) * intervalMs;
                if (k < sentBefore)
                    wrong += std::abs (pulses[k] - grid - c.move.fromMs) > 1.0e-6 ? 1 : 0;
                else if (k >= sentBefore + (size_t) c.glidePulses)
                    wrong += std::abs (pulses[k] - grid - c.move.toMs) > 1.0e-6 ? 1 : 0;
            }
            EXPECT_EQ (wrong, 0) << "pulses off the grid at their offset";
            EXPECT_GT (pulses.back() + intervalMs, endMs - 1.0e-6) << "pulses stopped early";
        }
    }
}

TEST (ClockOutputGlide, AMoveDuringAGlideGlidesOnFromWhereItIs)
{
    // Turned one way and straight back, as a musician's knob does: each move starts from the
    // offset the pulses have reached, so the intervals stay near nominal throughout.
    for (const float bpm : { 120.0f, 999.0f })
    {
        SCOPED_TRACE (testing::Message() << bpm << " BPM");
        OutputRig rig (bpm);
        const double intervalMs = 60000.0 / (bpm * 24.0);
        rig.setOffset (-50.0f);
        rig.playUntil (rig.clock.nowMs() + 200.0);
        rig.setOffset (50.0f);
        rig.playUntil (rig.clock.nowMs() + 10.0 * intervalMs);
        rig.setOffset (-50.0f);
        const auto sentBefore = rig.pulses().size();
        rig.playUntil (rig.clock.nowMs() + 200.0 * intervalMs);

        const auto pulses = rig.pulses();
        expectIntervalsNearNominal (pulses, intervalMs);
        // From then on every pulse is at the last offset, one interval apart.
        const size_t settled = sentBefore + 80;
        ASSERT_GT (pulses.size(), settled + 2);
        for (size_t k = settled + 1; k < pulses.size(); ++k)
            EXPECT_NEAR (pulses[k] - pulses[k - 1], intervalMs, 1.0e-6) << "pulse " << k;
        // Back at the first offset: pulse k lies k intervals after the first, none skipped or doubled.
        EXPECT_NEAR ((pulses[settled] - pulses.front()) / intervalMs, (double) settled, 1.0e-6);
    }
}

TEST (ClockOutputGlide, AStartEndsAGlide)
{
    // Moved just before a Start: a follower counts afresh from Start, so the run takes the new
    // offset at once, Start 1 ms before its pulse 0.
    OutputRig rig (120.0f);
    rig.routing.setClockWhileStopped (false);
    rig.setOffset (-40.0f);
    rig.setOffset (40.0f);
    const double originMs = rig.clock.nowMs() + 50.0;
    {
        const OwnedCriticalSection::ScopedLockType sl (rig.host.lock);
        rig.outputs.start (originMs, 120.0f);
    }
    rig.playUntil (originMs + 1000.0);

    std::vector<double> starts;
    for (const auto& s : rig.devices.getSent())
        if (s.message.isMidiStart())
            starts.push_back (s.message.getTimeStamp());
    const auto pulses = rig.pulses();
    ASSERT_EQ (starts.size(), 1u);
    ASSERT_FALSE (pulses.empty());
    EXPECT_NEAR (starts.front(), originMs + 40.0 - 1.0, 1.0e-9);
    for (size_t n = 0; n < pulses.size(); ++n)
        EXPECT_NEAR (pulses[n], originMs + 40.0 + (double) n * EngineRig::kTickMs120, 1.0e-9) << "pulse " << n;
}

TEST (ClockOutputGlide, AForwardedClockGlidesToAMovedOffsetInOrder)
{
    // Following a steady clock at 120 BPM, raw and smoothed: the pulses passed on keep their count
    // and order and glide to the new offset (a negative one counts as 0 for what is passed on).
    struct Case
    {
        Move move;
        double fromMs, toMs; // the offsets that apply to what is passed on
    };
    const Case cases[] = {
        { { 0.0f, 30.0f }, 0.0, 30.0 },
        { { 30.0f, 0.0f }, 30.0, 0.0 },
        { { -50.0f, 50.0f }, 0.0, 50.0 },
    };

    for (const auto& c : cases)
    {
        for (const bool smoothing : { false, true })
        {
            SCOPED_TRACE (testing::Message()
                          << c.move.fromMs << " -> " << c.move.toMs << " ms" << (smoothing ? ", smoothed" : ", raw"));
            EngineRig rig;
            rig.engine->setClockOutput ("dev-a", "Device A", true, c.move.fromMs);
            rig.engine->setClockSource (ClockSource::MidiClock);
            rig.engine->setSmoothing (smoothing);
            rig.devices.clearSent();

            rig.feed (juce::MidiMessage::midiStart());
            std::vector<double> arrivals;
            constexpr int kPulses = 24 * 8, kMoveAt = 24 * 4;
            for (int k = 0; k < kPulses; ++k)
            {
                if (k == kMoveAt)
                    rig.engine->setClockOutput ("dev-a", "Device A", true, c.move.toMs);
                arrivals.push_back (rig.clock.nowMs());
                rig.feed (juce::MidiMessage::midiClock());
                rig.playFor (k + 1 < kPulses ? EngineRig::kTickMs120 : 3.0);
            }
            // The master stops before its next pulse: one given ahead of it is taken back.
            rig.feed (juce::MidiMessage::midiStop());
            rig.playFor (100.0);

            std::vector<double> pulses;
            for (const auto& s : rig.devices.getSent())
                if (s.deviceIdentifier == "dev-a" && s.message.isMidiClock())
                    pulses.push_back (s.message.getTimeStamp());

            ASSERT_EQ (pulses.size(), arrivals.size());
            expectIntervalsNearNominal (pulses, EngineRig::kTickMs120);
            for (size_t k = 0; k < pulses.size(); ++k)
            {
                // Those given before the move keep the old offset (smoothed, a pulse is given ahead).
                if ((int) k < kMoveAt)
                {
                    EXPECT_NEAR (pulses[k], arrivals[k] + c.fromMs, 1.0e-6) << "pulse " << k;
                }
                else if ((int) k >= kMoveAt + 26)
                {
                    EXPECT_NEAR (pulses[k], arrivals[k] + c.toMs, 1.0e-6) << "pulse " << k;
                }
            }
        }
    }
}
