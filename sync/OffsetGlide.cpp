#include "sync/OffsetGlide.h"

#include "base/ExactEquality.h"

#include <algorithm>
#include <cmath>

void OffsetGlide::set (double offsetMs) noexcept
{
    beforeMs = afterMs = offsetMs;
    glideStartMs = glideEndMs = -kNever;
    slope = 0.0;
}

void OffsetGlide::moveTo (double offsetMs, double startMs, double pulseMs) noexcept
{
    if (exactlyEqual (offsetMs, afterMs)) // the same setting again (a routing refresh) keeps its glide
        return;

    const double current = offsetAt (startMs);
    const double distance = std::abs (offsetMs - current);

    // A beat, or as many pulses as keep each interval's change within the stretch.
    double durationMs = distance / kMostStretch;
    if (pulseMs > 0.0)
        durationMs = pulseMs * std::max ((double) kMinGlidePulses, std::ceil (durationMs / pulseMs));

    beforeMs = current;
    afterMs = offsetMs;

    if (! (durationMs > 0.0))
    {
        set (offsetMs);
        return;
    }

    glideStartMs = startMs;
    glideEndMs = startMs + durationMs;
    slope = (afterMs - beforeMs) / durationMs;
}

double OffsetGlide::offsetAt (double unshiftedMs) const noexcept
{
    if (unshiftedMs >= glideEndMs)
        return afterMs;

    if (unshiftedMs <= glideStartMs)
        return beforeMs;

    return beforeMs + slope * (unshiftedMs - glideStartMs);
}

double OffsetGlide::unshiftedAt (double sendMs) const noexcept
{
    if (sendMs >= glideEndMs + afterMs)
        return sendMs - afterMs;

    if (sendMs <= glideStartMs + beforeMs)
        return sendMs - beforeMs;

    // On the glide a send time grows by 1 + slope (at least 1 - kMostStretch) per unshifted ms.
    return glideStartMs + (sendMs - glideStartMs - beforeMs) / (1.0 + slope);
}
