#pragma once

#include <cstdint>

/** Euclidean rhythms: k hits spread as evenly as possible over n steps, by Bjorklund's algorithm
    as published (E(3,8) = x..x..x., E(5,8) = x.xx.xx., E(5,12) = x..x.x..x.x.), so that rotation 0
    is the string a musician finds in the tables. Plain functions, no allocation: the timer thread
    asks them at every step.
*/
namespace EuclideanPattern
{
/** The largest pattern: one bit a step. */
constexpr int kMaxSteps = 32;

/** The published string of E(hits, steps) as bits, position p in bit p (1 = hit). `steps` is
    limited to 1..kMaxSteps and `hits` to 0..steps. */
std::uint32_t published (int hits, int steps) noexcept;

/** Which of a voice's pattern steps (bit = step index) are hits: the published string rotated
    `rotation` steps later (wrapping, any integer), laid so that its position 0 falls on step 1,
    the first step heard after Play. Limits as published(). */
std::uint32_t stepHits (int hits, int steps, int rotation) noexcept;
} // namespace EuclideanPattern
