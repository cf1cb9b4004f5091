/*
 * Finds the nearest-rank p99 by partly sorting a copy, so the ring keeps its order.
 */
#include "realtime/SendLateness.h"

#include <algorithm>
#include <cmath>

bool SendLateness::p99 (double& resultMs) const
{
    if (count == 0)
        return false;

    auto sorted = latenesses;
    const auto end = sorted.begin() + (std::ptrdiff_t) count;
    // Zero-based rank: 1000 samples give index 989, a single one gives 0.
    const auto rank = (std::ptrdiff_t) std::ceil (0.99 * (double) count) - 1;
    std::nth_element (sorted.begin(), sorted.begin() + rank, end);
    resultMs = sorted[(size_t) rank];
    return true;
}
