// How well clock pulses kept their grid: what the clock benchmarks print.
#pragma once

#include "bench/BenchFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

/** One pulse as it left: on which output (`lane`), its index on the grid, when it was due and
    when it left (ms). */
struct PulseSample
{
    int lane = 0;
    std::int64_t index = 0;
    double idealMs = 0.0, sentMs = 0.0;
};

/** A pulse more than this early counts as sent early (ms): the stamp's own resolution is finer. */
constexpr double kEarlyMs = 0.005;

/** Lateness against the ideal grid, the error of each interval between an output's pulses, and
    the pulses each output lost or sent twice.

    Lateness is signed (early is negative), so its p99 is one-sided: a pulse sent early never
    raises it. Beside it, the p99 of the error's size (what a device hears either way), the share
    sent more than kEarlyMs early and the earliest. */
struct PulseFigures
{
    size_t pulses = 0;
    double p50 = 0, p99 = 0, worst = 0; // lateness, ms
    double absP99 = 0;                  // p99 of |lateness|, ms
    double earlyShare = 0, earliest = 0; // the share sent more than kEarlyMs early; the most negative lateness, ms
    double intervalSdUs = 0, intervalP99Us = 0; // interval error: standard deviation, p99 of its size
    long lost = 0, doubled = 0;
    double lastLatenessMs = 0; // the lateness of the pulse due last

    /** `samples` in the order they left. `expected`, when given, holds for each lane (its index)
        how many pulses the run should have sent it, indexes 0 .. count - 1 (T0 + n x 2500/BPM ms
        due within the run): every one of those not seen is lost. Without it (or for a lane beyond
        it) only an index passed over between the lane's first and last counts. */
    static PulseFigures of (const std::vector<PulseSample>& samples, const std::vector<std::int64_t>& expected = {})
    {
        PulseFigures f;
        std::vector<double> lateness, intervalErrors;
        std::map<int, std::set<std::int64_t>> indexes;
        std::map<int, const PulseSample*> previous;
        double lastIdeal = -std::numeric_limits<double>::infinity();

        for (const auto& s : samples)
        {
            lateness.push_back (s.sentMs - s.idealMs);
            f.doubled += indexes[s.lane].insert (s.index).second ? 0 : 1;
            if (const auto p = previous.find (s.lane); p != previous.end())
                intervalErrors.push_back (((s.sentMs - p->second->sentMs) - (s.idealMs - p->second->idealMs)) * 1000.0);
            previous[s.lane] = &s;
            if (s.idealMs >= lastIdeal)
            {
                lastIdeal = s.idealMs;
                f.lastLatenessMs = s.sentMs - s.idealMs;
            }
        }

        for (const auto& [lane, seen] : indexes)
            if ((size_t) lane >= expected.size())
                f.lost += (long) (*seen.rbegin() - *seen.begin() + 1) - (long) seen.size();
        for (size_t lane = 0; lane < expected.size(); ++lane)
        {
            const auto& seen = indexes[(int) lane];
            const auto within = std::count_if (seen.begin(), seen.end(),
                                               [&] (std::int64_t n) { return n >= 0 && n < expected[lane]; });
            f.lost += (long) (expected[lane] - (std::int64_t) within);
        }

        double mean = 0.0;
        for (const double e : intervalErrors)
            mean += e / (double) intervalErrors.size();
        double variance = 0.0;
        for (const double e : intervalErrors)
            variance += (e - mean) * (e - mean) / (double) intervalErrors.size();
        f.intervalSdUs = std::sqrt (variance);

        std::vector<double> sizes;
        for (const double e : intervalErrors)
            sizes.push_back (std::abs (e));
        std::sort (sizes.begin(), sizes.end());
        f.intervalP99Us = BenchFigures::percentile (sizes, 0.99);

        std::vector<double> errorSizes;
        for (const double l : lateness)
        {
            errorSizes.push_back (std::abs (l));
            f.earlyShare += l < -kEarlyMs ? 1.0 : 0.0;
        }
        std::sort (errorSizes.begin(), errorSizes.end());
        f.absP99 = BenchFigures::percentile (errorSizes, 0.99);
        f.earlyShare = lateness.empty() ? 0.0 : f.earlyShare / (double) lateness.size();

        std::sort (lateness.begin(), lateness.end());
        f.earliest = lateness.empty() ? 0.0 : lateness.front();
        f.pulses = lateness.size();
        f.p50 = BenchFigures::percentile (lateness, 0.5);
        f.p99 = BenchFigures::percentile (lateness, 0.99);
        f.worst = lateness.empty() ? 0.0 : lateness.back();
        return f;
    }

    /** How many pulses of a lane whose pulse 0 is due at `laneOriginMs` fall due before `endMs`
        at `bpm` (pulse n at laneOriginMs + n x 2500 / bpm). */
    static std::int64_t expectedPulses (double laneOriginMs, double endMs, double bpm)
    {
        const double pulseMs = 2500.0 / bpm;
        return endMs <= laneOriginMs ? 0 : (std::int64_t) std::ceil ((endMs - laneOriginMs) / pulseMs);
    }
};
