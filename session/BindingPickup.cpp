#include "session/BindingPickup.h"

#include <algorithm>
#include <cmath>

using BindableControls::Kind;

double BindingPickup::valueOf (int raw, int maxRaw, const BindableControls::Control& control) noexcept
{
    raw = std::clamp (raw, 0, maxRaw);

    switch (control.kind)
    {
        case Kind::level:
            return (double) raw / (double) maxRaw;
        // n equal parts of the maxRaw + 1 values; a toggle is two of them.
        case Kind::steps:
            return (double) std::min (control.numValues - 1, raw * control.numValues / (maxRaw + 1));
        case Kind::toggle:
            return raw * 2 / (maxRaw + 1) >= 1 ? 1.0 : 0.0;
    }
    return 0.0;
}

bool BindingPickup::meets (double a, double b, Kind kind) const noexcept
{
    return kind == Kind::level ? std::abs (a - b) <= kPickupWindow + 1.0e-9 : std::lround (a) == std::lround (b);
}

std::optional<double> BindingPickup::take (double target, double current, Kind kind, bool jump) noexcept
{
    // Moved from elsewhere since our last write: the knob no longer stands where the control does.
    if (engaged && ! meets (current, lastWritten, kind))
        engaged = false;

    if (! engaged && ! jump)
    {
        const bool crossed = hasIncoming && (lastIncoming - current) * (target - current) <= 0.0;
        engaged = meets (target, current, kind) || crossed;
    }

    hasIncoming = true;
    lastIncoming = target;

    if (! engaged && ! jump)
        return std::nullopt;

    engaged = true;
    lastWritten = current;
    return target;
}
