/*
 * Counts open measurements with atomics alone, without a lock.
 */
#include "sync/LinkTraffic.h"

LinkTraffic& LinkTraffic::get() noexcept
{
    static LinkTraffic traffic;
    return traffic;
}

bool LinkTraffic::beginMeasurement() noexcept
{
    // With four running, a fifth caller reads 4 here and gives its place back.
    if (measuring.fetch_add (1) < kMaxMeasurements)
        return true;

    measuring.fetch_sub (1);
    refusedMeasurements.fetch_add (1);
    return false;
}

void LinkTraffic::endMeasurement() noexcept { measuring.fetch_sub (1); }
