#pragma once

#include <functional>

/** True when `a` and `b` are the same value, compared exactly (no tolerance).

    For the places where exact equality is the point: a value that was copied and is checked for
    having changed, not a result of arithmetic compared with an expectation. Spelling it out keeps
    -Wfloat-equal meaningful everywhere else.
*/
template <typename Float>
constexpr bool exactlyEqual (Float a, Float b) noexcept
{
    return std::equal_to<Float>() (a, b);
}
