#pragma once

#include "engine/VoiceTables.h"
#include "sync/TempoGrid.h"

/** The voices' grid arithmetic: step lengths from tempo and division, and the grid of MIDI clock
    ticks a voice steps on. Plain functions of their arguments, all times in ms; the tempo, slot and
    timer-grid arithmetic they build on is TempoGrid's.
*/
namespace StepGrid
{
/** One step of `division` at `bpm`, in ms (double precision); 0 for a tempo no clock can run on
    (TempoGrid::beatLengthMs). */
inline double stepDurationMs (int division, float bpm)
{
    return (double) stepLengthBeats (division) * TempoGrid::beatLengthMs (bpm);
}

/** The first tick after `tick` on the grid of steps of `ticksPerStep` ticks counted from
    `origin`, or the origin itself when `tick` lies before it. */
inline int nextGridTickAfter (int origin, int tick, int ticksPerStep)
{
    const int g = tick - origin;
    return g < 0 ? origin : origin + g - g % ticksPerStep + ticksPerStep;
}
} // namespace StepGrid
