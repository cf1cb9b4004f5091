// How well the MIDI clock follower follows: synthetic 24-pulse-per-beat clock streams with
// Gaussian arrival jitter go through MIDIClockSync's own message handler, timed by a manual clock.
// For each steady stream it prints the RMS and maximum error of getBpm() from the first estimate
// over a full window on (and their mean, which shows the bias at the top of the tempo range,
// where raw estimates above 300 are cut), beside the RMS error of an ideal least-squares tempo
// fit over the same 96 pulses, and how often the window restarted. Then it prints, for a step from 120 to 140 BPM,
// how many pulses pass until the estimate stays within 1 BPM and within 0.1 BPM.

#include "base/ExactEquality.h"
#include "sync/MIDIClockSync.h"
#include "tests/support/ManualClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr int kWindow = MIDIClockSync::kWindowSize;
constexpr double kStreamMs = 60000.0;
constexpr double kStartMs = 1000.0;

double intervalMs (double bpm) { return 60000.0 / (bpm * MIDIClockSync::kPulsesPerBeat); }

// The tempo of a straight line fitted by least squares through the last kWindow arrival times
// (pulse number against time): the best any estimator can do over that window.
double leastSquaresBpm (const std::vector<double>& arrivals, size_t last)
{
    const auto first = last + 1 - (size_t) kWindow;
    const double meanX = (kWindow - 1) / 2.0;
    double meanY = 0.0;
    for (size_t i = first; i <= last; ++i)
        meanY += arrivals[i];
    meanY /= kWindow;

    double sxy = 0.0, sxx = 0.0;
    for (size_t i = first; i <= last; ++i)
    {
        const auto dx = (double) (i - first) - meanX;
        sxy += dx * (arrivals[i] - meanY);
        sxx += dx * dx;
    }
    return 60000.0 / ((sxy / sxx) * MIDIClockSync::kPulsesPerBeat);
}

/** One stream: the sender's true tempo at every pulse, the pulse arrival times, and what the
    follower and the least-squares fit read after each pulse. */
struct Run
{
    std::vector<double> trueBpm, arrivals, follower, lsq;
};

Run runStream (const std::vector<double>& tempoPerPulse, double sigmaMs, unsigned seed)
{
    ManualClock clock { 0.0 };
    MIDIClockSync sync { clock };
    std::mt19937 random { seed };
    std::normal_distribution<double> jitter { 0.0, sigmaMs };
    const auto pulse = juce::MidiMessage::midiClock();

    Run run;
    double nominal = kStartMs, previous = 0.0;
    for (size_t i = 0; i < tempoPerPulse.size(); ++i)
    {
        if (i > 0)
            nominal += intervalMs (tempoPerPulse[i]);

        // Bytes arrive in order, however late each one is.
        const auto arrival = std::max (previous, nominal + (sigmaMs > 0.0 ? jitter (random) : 0.0));
        previous = arrival;

        clock.setMs (arrival);
        sync.handleIncomingMidiMessage (nullptr, pulse);

        run.trueBpm.push_back (tempoPerPulse[i]);
        run.arrivals.push_back (arrival);
        run.follower.push_back (sync.getBpm());
        run.lsq.push_back (i + 1 >= (size_t) kWindow ? leastSquaresBpm (run.arrivals, i) : 0.0);
    }
    return run;
}

struct Errors
{
    double rms = 0.0, bias = 0.0, max = 0.0, lsqRms = 0.0;
    int restarts = 0;
};

Errors steadyStateErrors (const Run& run)
{
    Errors e;
    double sum = 0.0, biasSum = 0.0, lsqSum = 0.0;
    int n = 0;
    for (size_t i = (size_t) kWindow - 1; i < run.follower.size(); ++i, ++n)
    {
        const auto error = run.follower[i] - run.trueBpm[i];
        sum += error * error;
        biasSum += error;
        e.max = std::max (e.max, std::abs (error));
        lsqSum += (run.lsq[i] - run.trueBpm[i]) * (run.lsq[i] - run.trueBpm[i]);

        // Smoothing moves the estimate by at most 0.3 x 5 BPM; a restart takes a raw estimate
        // more than 5 BPM away.
        if (std::abs (run.follower[i] - run.follower[i - 1]) > 3.0)
            ++e.restarts;
    }
    e.rms = std::sqrt (sum / n);
    e.bias = biasSum / n;
    e.lsqRms = std::sqrt (lsqSum / n);
    return e;
}

// Pulses from `from` (the first pulse at the new tempo, counted as 1) until the reading stays
// within `tolerance` of the true tempo to the end of the stream; -1 ("never") when it has not
// settled within the first half of what follows the step.
int pulsesUntilSettled (const std::vector<double>& readings, const std::vector<double>& truth, size_t from,
                        double tolerance)
{
    auto settled = from;
    for (size_t i = from; i < readings.size(); ++i)
        if (std::abs (readings[i] - truth[i]) > tolerance)
            settled = i + 1;

    if (settled - from > (readings.size() - from) / 2)
        return -1;
    return (int) (settled - from) + 1;
}

std::vector<double> steadyTempo (double bpm)
{
    return std::vector<double> ((size_t) std::lround (kStreamMs / intervalMs (bpm)), bpm);
}

const char* formatSettled (int pulses, char* buffer, size_t size)
{
    if (pulses < 0)
        return "never";
    std::snprintf (buffer, size, "%d", pulses);
    return buffer;
}
} // namespace

int main()
{
    const double tempos[] = { 60.0, 120.0, 180.0, 300.0 };
    const double sigmas[] = { 0.0, 0.5, 1.0, 2.0 };

    std::printf ("steady streams, 60 s each, errors from the first full %d-pulse window on\n", kWindow);
    std::printf ("%6s %9s %10s %10s %10s %12s %9s %9s\n", "bpm", "sigma_ms", "rms_bpm", "bias_bpm", "max_bpm",
                 "lsq_rms_bpm", "ratio", "restarts");

    double worstRms = 0.0, worstRatio = 0.0;
    unsigned seed = 1;
    for (auto bpm : tempos)
    {
        for (auto sigma : sigmas)
        {
            const auto e = steadyStateErrors (runStream (steadyTempo (bpm), sigma, seed++));
            worstRms = std::max (worstRms, e.rms);

            char ratio[32] = "-";
            if (sigma > 0.0) // without jitter both errors are rounding noise
            {
                worstRatio = std::max (worstRatio, e.rms / e.lsqRms);
                std::snprintf (ratio, sizeof (ratio), "%.2f", e.rms / e.lsqRms);
            }
            std::printf ("%6.0f %9.1f %10.4f %10.4f %10.4f %12.4f %9s %9d\n", bpm, sigma, e.rms,
                         std::abs (e.bias) < 5e-5 ? 0.0 : e.bias, e.max, e.lsqRms, ratio, e.restarts);
        }
    }

    std::printf ("\nstep 120 -> 140 BPM after 30 s; pulses from the first pulse at 140 until the estimate stays "
                 "within the tolerance\n");
    std::printf ("%9s %14s %16s %14s %16s\n", "sigma_ms", "follower_1bpm", "follower_0.1bpm", "lsq_1bpm", "lsq_0.1bpm");

    int step1 = -1, step01 = -1;
    for (auto sigma : sigmas)
    {
        auto tempo = std::vector<double> ((size_t) std::lround (30000.0 / intervalMs (120.0)), 120.0);
        const auto stepAt = tempo.size();
        tempo.resize (stepAt + (size_t) std::lround (30000.0 / intervalMs (140.0)), 140.0);

        const auto run = runStream (tempo, sigma, seed++);
        const int f1 = pulsesUntilSettled (run.follower, run.trueBpm, stepAt, 1.0);
        const int f01 = pulsesUntilSettled (run.follower, run.trueBpm, stepAt, 0.1);
        const int l1 = pulsesUntilSettled (run.lsq, run.trueBpm, stepAt, 1.0);
        const int l01 = pulsesUntilSettled (run.lsq, run.trueBpm, stepAt, 0.1);

        if (exactlyEqual (sigma, 0.0))
        {
            step1 = f1;
            step01 = f01;
        }

        char a[16], b[16], c[16], d[16];
        std::printf ("%9.1f %14s %16s %14s %16s\n", sigma, formatSettled (f1, a, sizeof (a)),
                     formatSettled (f01, b, sizeof (b)), formatSettled (l1, c, sizeof (c)),
                     formatSettled (l01, d, sizeof (d)));
    }

    std::printf ("\nfollower worst_rms_bpm=%.4f worst_ratio_to_lsq=%.2f step_pulses_1bpm=%d step_pulses_0.1bpm=%d\n",
                 worstRms, worstRatio, step1, step01);
    return 0;
}
