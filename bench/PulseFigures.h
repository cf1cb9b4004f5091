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

/** Lateness against the ideal grid, the error of each interval between an output's pulses, and
    the pulses each output lost (an index passed over between its first and last) or sent twice. */
struct PulseFigures
{
    size_t pulses = 0;
    double p50 = 0, p99 = 0, worst = 0; // lateness, ms
    double intervalSdUs = 0, intervalP99Us = 0; // interval error: standard deviation, p99 of its size
    long lost = 0, doubled = 0;
    double lastLatenessMs = 0; // the lateness of the pulse due last

    /** `samples` in the order they left. */
    static PulseFigures of (const std::vector<PulseSample>& samples)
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
            f.lost += (long) (*seen.rbegin() - *seen.begin() + 1) - (long) seen.size();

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

        std::sort (lateness.begin(), lateness.end());
        f.pulses = lateness.size();
        f.p50 = BenchFigures::percentile (lateness, 0.5);
        f.p99 = BenchFigures::percentile (lateness, 0.99);
        f.worst = lateness.empty() ? 0.0 : lateness.back();
        return f;
    }
};
