// Small helpers the benchmarks share: process and thread CPU time, percentiles and medians.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace BenchFigures
{
/** User and system CPU seconds of the whole process so far. */
inline double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6 + (double) usage.ru_stime.tv_sec
           + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

/** CPU seconds of the calling thread so far. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The value at fraction `p` of `sorted` (nearest rank); 0 when empty. */
inline double percentile (const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    const auto index = (size_t) std::min ((double) sorted.size() - 1.0, p * (double) (sorted.size() - 1) + 0.5);
    return sorted[index];
}

/** Whether the command line holds `flag`. */
inline bool hasFlag (int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], flag) == 0)
            return true;
    return false;
}

/** The number after the option `name` on the command line, at least `least`; `fallback` without it. */
inline double option (int argc, char** argv, const char* name, double fallback, double least)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return std::max (least, std::atof (argv[i + 1]));
    return fallback;
}

inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace BenchFigures
