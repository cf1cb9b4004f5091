#pragma once

#include <cstdint>

/** Swing as a pure function of a step's place on its voice's grid: the voice's own steps pair up
    (slot 0 with 1, 2 with 3, … counted from the grid's start), and an odd slot moves later by
    (swing - 0.5) x 2 x the step length. Any unit of length: ms on a clock Zendrel keeps, ticks on
    a followed MIDI clock, beats on a beat timeline; the offset is in the same unit.
*/
namespace Swing
{
/** How much later slot `slot` falls than on a straight grid of steps `stepLength` long, with
    `swing` 0.5 (straight, 0 for every slot) .. 0.75 (limited to that). */
double offset (std::int64_t slot, double stepLength, float swing) noexcept;

/** The length of slot `slot` once swung: from its own swung time to the next slot's. */
double span (std::int64_t slot, double stepLength, float swing) noexcept;
} // namespace Swing
