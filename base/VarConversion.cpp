#include "base/VarConversion.h"

#include "base/ExactEquality.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The number a value holds, in double precision: the same number as juce::var's conversions
    give, read without their integer overflows. */
double toNumber (const juce::var& value)
{
    if (value.isString())
        return value.toString().getDoubleValue();

    if (value.isInt() || value.isInt64() || value.isBool())
        return (double) (juce::int64) value;

    if (value.isDouble())
        return (double) value;

    return 0.0; // void, null, objects, arrays, methods
}
} // namespace

int toLimitedInt (const juce::var& value, int lo, int hi)
{
    const double n = std::trunc (toNumber (value));

    if (std::isnan (n))
        return lo;

    return (int) std::clamp (n, (double) lo, (double) hi);
}

float toSinglePrecision (const juce::var& value)
{
    const double n = toNumber (value);

    if (std::isnan (n))
        return 0.0f;

    // Beyond float's range the narrowing gives infinity, as a plain cast would on IEEE hardware.
    if (std::abs (n) > (double) std::numeric_limits<float>::max())
        return n > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    return (float) n;
}

float toLimitedReal (const juce::var& value, float lo, float hi)
{
    return std::clamp (toSinglePrecision (value), lo, hi);
}

bool toBool (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return ! exactlyEqual (std::trunc (text.getDoubleValue()), 0.0) || text.equalsIgnoreCase ("true")
               || text.equalsIgnoreCase ("yes");
    }

    return (bool) value;
}
