#include "sync/ClockTracker.h"

#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
double pulseMs (double bpm) { return 60000.0 / (bpm * ClockTracker::kPulsesPerBeat); }

/** A sender's pulse train: its ideal grid (its own clock off ours by `ppm`) and what arrives. */
struct Train
{
    double bpm = 120.0;
    double sigmaMs = 0.0; // Gaussian jitter of every pulse around the grid
    double ppm = 0.0; // the sender's clock against ours: positive runs fast
    int pulses = 0;
    std::uint32_t seed = 7;

    std::vector<double> ideal, arrivals;

    Train& make (double startMs = 1000.0)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> jitter (0.0, sigmaMs > 0.0 ? sigmaMs : 1.0);
        const double interval = pulseMs (bpm) / (1.0 + ppm * 1.0e-6);

        for (int k = 0; k < pulses; ++k)
        {
            ideal.push_back (startMs + k * interval);
            arrivals.push_back (ideal.back() + (sigmaMs > 0.0 ? jitter (random) : 0.0));
        }
        return *this;
    }

    void feed (ClockTracker& tracker) const
    {
        for (auto t : arrivals)
            tracker.addPulse (t);
    }

    /** p99 (nearest rank) of |arrival - ideal| over the last `n` pulses. */
    double jitterP99 (int n) const
    {
        std::vector<double> offsets;
        for (size_t k = arrivals.size() - (size_t) n; k < arrivals.size(); ++k)
            offsets.push_back (std::abs (arrivals[k] - ideal[k]));
        std::sort (offsets.begin(), offsets.end());
        return offsets[(size_t) std::ceil (0.99 * n) - 1];
    }
};

struct SteadyCase
{
    const char* name;
    double bpm, sigmaMs, ppm;
    int pulses;
    double bpmTolerance, phaseToleranceMs;
    bool checkJitterAndDrift;
};

const SteadyCase kSteadyCases[] = {
    // Exact: no jitter gives the sender's tempo and its grid to rounding.
    { "exact60", 60.0, 0.0, 0.0, 200, 1.0e-6, 1.0e-6, false },
    { "exact120", 120.0, 0.0, 0.0, 200, 1.0e-6, 1.0e-6, false },
    { "exact187_3", 187.3, 0.0, 0.0, 500, 1.0e-6, 1.0e-6, false },
    { "exact300", 300.0, 0.0, 0.0, 900, 1.0e-6, 1.0e-6, false },
    // Over a minute of jittered clock whose sender runs fast or slow: the line stays on the grid,
    // the jitter is what was added, and the drift is none (the interval does not change, however
    // far the sender's clock is off ours), to what the jitter leaves unknown.
    { "jitter120fast", 120.0, 0.5, 35.0, 3100, 0.02, 0.3, true },
    { "jitter90slow", 90.0, 0.3, -20.0, 2300, 0.02, 0.3, true },
    { "jitter240", 240.0, 0.8, 10.0, 6100, 0.05, 0.4, true },
};

class ClockTrackerSteady : public ::testing::TestWithParam<SteadyCase>
{
};
} // namespace

TEST_P (ClockTrackerSteady, FollowsTheSendersGrid)
{
    const auto& c = GetParam();
    Train train;
    train.bpm = c.bpm;
    train.sigmaMs = c.sigmaMs;
    train.ppm = c.ppm;
    train.pulses = c.pulses;
    train.make();

    ClockTracker tracker;
    train.feed (tracker);

    const auto health = tracker.getHealth();
    ASSERT_TRUE (health.tracking);
    EXPECT_NEAR (health.bpm, c.bpm * (1.0 + c.ppm * 1.0e-6), c.bpmTolerance);

    // The phase: where the line puts the latest pulse and the next one.
    const double interval = train.ideal[1] - train.ideal[0];
    ASSERT_TRUE (tracker.predictPulseMs (0).has_value());
    EXPECT_NEAR (*tracker.predictPulseMs (0), train.ideal.back(), c.phaseToleranceMs);
    EXPECT_NEAR (*tracker.predictPulseMs (1), train.ideal.back() + interval, c.phaseToleranceMs);
    EXPECT_NEAR (*tracker.getPulseIntervalMs(), interval, c.bpmTolerance);
    EXPECT_EQ (health.dropouts, 0);

    if (c.checkJitterAndDrift)
    {
        const double generated = train.jitterP99 (ClockTracker::kJitterPulses);
        EXPECT_NEAR (health.jitterMs, generated, 0.1 * generated);
        ASSERT_TRUE (health.hasDrift);
        EXPECT_NEAR (health.driftPpmPerMinute, 0.0, 15.0);
    }
    else
    {
        EXPECT_LT (health.jitterMs, 1.0e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (Trains, ClockTrackerSteady, ::testing::ValuesIn (kSteadyCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ClockTracker, DriftIsHowFastTheIntervalChangesShownOnceAMinuteIsMeasured)
{
    // Senders off any 0.1 BPM step, steady (exact, through a USB interface's 1 ms steps, or with a
    // little jitter), and senders whose tempo wanders by 0.1 % over the minute: the interval
    // shrinks (or grows) by a thousandth of itself a minute.
    struct Case
    {
        const char* what;
        double bpm;
        double rampPerMinute; // the tempo's change, a share of it per minute
        double stepMs, sigmaMs; // arrivals rounded down to steps of stepMs (0: none), jitter
        double expected, tolerance; // ppm per minute
    };
    const Case cases[] = {
        { "120.37 BPM, exact", 120.37, 0.0, 0.0, 0.0, 0.0, 5.0 },
        { "120.37 BPM, through 1 ms steps", 120.37, 0.0, 1.0, 0.0, 0.0, 5.0 },
        { "97.3 BPM, exact", 97.3, 0.0, 0.0, 0.0, 0.0, 5.0 },
        { "97.3 BPM, through 1 ms steps", 97.3, 0.0, 1.0, 0.0, 0.0, 5.0 },
        { "97.3 BPM, 0.1 ms jitter", 97.3, 0.0, 0.0, 0.1, 0.0, 5.0 },
        { "speeding up by 0.1 %", 120.37, 0.001, 0.0, 0.0, -1000.0, 20.0 },
        { "slowing down by 0.1 %, through 1 ms steps", 97.3, -0.001, 1.0, 0.0, 1000.0, 20.0 },
        { "slowing down by 0.1 % at 240 BPM", 240.0, -0.001, 0.0, 0.0, 1000.0, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClockTracker tracker;
        std::mt19937 random (3);
        std::normal_distribution<double> jitter (0.0, 1.0);
        const double startMs = 1000.0;
        double t = startMs;
        bool shownBefore = false;

        while (t < startMs + 75000.0)
        {
            double arrival = t + c.sigmaMs * jitter (random);
            if (c.stepMs > 0.0)
                arrival = std::floor (arrival / c.stepMs) * c.stepMs;
            tracker.addPulse (arrival);
            if (t < startMs + 59000.0)
                shownBefore = shownBefore || tracker.getHealth().hasDrift;
            t += pulseMs (c.bpm * (1.0 + c.rampPerMinute * (t - startMs) / 60000.0));
        }

        EXPECT_FALSE (shownBefore) << "before a whole minute";
        const auto health = tracker.getHealth();
        ASSERT_TRUE (health.hasDrift);
        EXPECT_EQ (health.dropouts, 0);
        EXPECT_NEAR (health.driftPpmPerMinute, c.expected, c.tolerance);

        // A restart measures a whole minute again.
        tracker.restart();
        tracker.addPulse (t);
        EXPECT_FALSE (tracker.getHealth().hasDrift);
    }
}

TEST (ClockTracker, EachPulsesArrivalAgainstTheLineIsTraced)
{
    // A steady 120 BPM clock with a pulse 3 ms late, one 2 ms early, and one after a dropout
    // (the line forgotten: nothing to measure it against).
    Train train;
    train.pulses = 400;
    train.make();
    train.arrivals[300] += 3.0;
    train.arrivals[320] -= 2.0;

    ClockTracker tracker;
    train.feed (tracker);
    const double afterGap = train.arrivals.back() + 500.0;
    tracker.addPulse (afterGap);

    std::vector<TimingSample> errors;
    tracker.getArrivalErrors().copySince (0.0, errors);
    ASSERT_FALSE (errors.empty());
    EXPECT_LT ((int) errors.size(), train.pulses) << "none before the first line";
    EXPECT_LT (errors.back().timeMs, afterGap) << "none against a forgotten line";

    for (const auto& e : errors)
    {
        const auto k = (size_t) std::llround ((e.timeMs - train.ideal[0]) / pulseMs (120.0));
        const double expected = k == 300 ? 3.0 : k == 320 ? -2.0 : 0.0;
        EXPECT_NEAR (e.valueMs, expected, 0.01) << "pulse " << k;
    }
}

TEST (ClockTracker, SingleLatePulsesStayOffTheLine)
{
    // Every 50th pulse 5 ms late: the line does not move, but the jitter counts them.
    Train train;
    train.pulses = 1000;
    train.make();
    for (size_t k = 25; k < train.arrivals.size(); k += 50)
        train.arrivals[k] += 5.0;

    ClockTracker tracker;
    train.feed (tracker);

    EXPECT_NEAR (tracker.getHealth().bpm, 120.0, 1.0e-6);
    EXPECT_NEAR (*tracker.predictPulseMs (1), train.ideal.back() + pulseMs (120.0), 1.0e-6);
    EXPECT_NEAR (tracker.getHealth().jitterMs, 5.0, 1.0e-6);
    EXPECT_EQ (tracker.getHealth().dropouts, 0);
}

TEST (ClockTracker, CountsDropoutsButNotShortGaps)
{
    // Gaps of 2.5 intervals (a pulse or so missing) are not dropouts; 4 intervals, 500 ms and
    // a clock loss of 3 s are, and after each the line is back on the grid.
    const double interval = pulseMs (120.0);
    ClockTracker tracker;
    double t = 1000.0;
    const double gaps[] = { 2.5 * interval, 4.0 * interval, 500.0, 2.5 * interval, 3000.0 };

    for (double gap : gaps)
    {
        for (int k = 0; k < 100; ++k, t += interval)
            tracker.addPulse (t);
        t += gap - interval;
    }
    for (int k = 0; k < 100; ++k, t += interval)
        tracker.addPulse (t);

    EXPECT_EQ (tracker.getHealth().dropouts, 3);
    EXPECT_NEAR (tracker.getHealth().bpm, 120.0, 1.0e-6);
    EXPECT_NEAR (*tracker.predictPulseMs (1), t, 1.0e-6);
}

TEST (ClockTracker, TempoStepIsTrackedWithinABeat)
{
    struct StepCase
    {
        double from, to, sigmaMs;
    };
    const StepCase cases[] = {
        { 120, 140, 0.0 }, { 120, 140, 1.0 }, { 140, 120, 1.0 }, { 60, 300, 1.0 }, { 300, 120, 0.5 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " sigma " << c.sigmaMs);
        Train before;
        before.bpm = c.from;
        before.sigmaMs = c.sigmaMs;
        before.pulses = 480;
        before.make();
        Train after;
        after.bpm = c.to;
        after.sigmaMs = c.sigmaMs;
        after.pulses = ClockTracker::kPulsesPerBeat + 1;
        after.seed = 8;
        after.make (before.ideal.back());

        ClockTracker tracker;
        before.feed (tracker);
        ASSERT_NEAR (tracker.getHealth().bpm, c.from, 0.1);

        for (size_t k = 1; k < after.arrivals.size(); ++k)
            tracker.addPulse (after.arrivals[k]);

        EXPECT_NEAR (tracker.getHealth().bpm, c.to, 1.0);
        EXPECT_EQ (tracker.getHealth().dropouts, 0);
    }
}

TEST (ClockTracker, TransportMessagesAndResetRestartTheLine)
{
    // After each of Start, Continue and Stop the tempo comes from the new pulses only: three
    // pulses at 90 after a long run at 120 give 90 exactly.
    const juce::MidiMessage messages[] = { juce::MidiMessage::midiStart(), juce::MidiMessage::midiContinue(),
                                           juce::MidiMessage::midiStop() };
    for (const auto& message : messages)
    {
        ManualClock clock;
        ClockTracker tracker (clock);

        for (int k = 0; k < 300; ++k, clock.advanceMs (pulseMs (120.0)))
            tracker.handleMessage (juce::MidiMessage::midiClock());
        ASSERT_TRUE (tracker.getHealth().tracking);

        tracker.handleMessage (message);
        EXPECT_FALSE (tracker.getHealth().tracking);
        EXPECT_FALSE (tracker.predictPulseMs (0).has_value());

        for (int k = 0; k < ClockTracker::kMinFitPulses; ++k, clock.advanceMs (pulseMs (90.0)))
            tracker.handleMessage (juce::MidiMessage::midiClock());
        EXPECT_NEAR (tracker.getHealth().bpm, 90.0, 1.0e-6);
    }

    ClockTracker tracker;
    Train train;
    train.pulses = 100;
    train.make();
    for (size_t k = 50; k < train.arrivals.size(); ++k)
        train.arrivals[k] += 1000.0;
    train.feed (tracker);
    ASSERT_EQ (tracker.getHealth().dropouts, 1);
    tracker.reset();
    EXPECT_EQ (tracker.getHealth().dropouts, 0);
    EXPECT_FALSE (tracker.getHealth().tracking);
}

TEST (ClockTracker, AbsurdPulsesKeepTheTempoInRange)
{
    // Pulses all at once, a microsecond apart, minutes apart, and going back in time.
    std::vector<std::vector<double>> trains (5);
    for (int k = 0; k < 200; ++k)
    {
        trains[0].push_back (5000.0);
        trains[1].push_back (5000.0 + k * 0.001);
        trains[2].push_back (5000.0 + k * 120000.0);
        trains[3].push_back (5000.0 - k * 3.0);
        trains[4].push_back (5000.0 + (k % 2 == 0 ? k * 1.0 : k * 400.0));
    }

    for (const auto& train : trains)
    {
        ClockTracker tracker;
        for (auto t : train)
        {
            tracker.addPulse (t);
            const auto health = tracker.getHealth();
            if (health.tracking)
            {
                EXPECT_GE (health.bpm, ClockTracker::kMinBpm);
                EXPECT_LE (health.bpm, ClockTracker::kMaxBpm);
            }
            EXPECT_TRUE (std::isfinite (health.jitterMs));
            if (const auto interval = tracker.getPulseIntervalMs())
            {
                EXPECT_GE (*interval, 0.98 * pulseMs (ClockTracker::kMaxBpm)) << "a prediction from a burst";
                EXPECT_LE (*interval, 1.02 * pulseMs (ClockTracker::kMinBpm));
            }
        }
    }
}
