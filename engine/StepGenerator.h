#pragma once

#include "engine/VoiceTables.h"

#include <random>

/** The random source shared by all voices of an engine. */
using RandomSource = std::mt19937;

/** A uniform float in [0, 1) from one 32-bit output of the generator. */
float drawUnit (RandomSource& random);

/** A note of the scale over the octave range, 0..127. The degree is drawn first, then the octave;
    an octave maximum below the minimum always gives the minimum. */
int generateNote (int scale, int rootNote, int octaveMin, int octaveMax, RandomSource& random);

/** generateNote over any set of degrees (a user scale's): the same draws, in the same order. */
int generateNote (const ScaleDegrees& degrees, int rootNote, int octaveMin, int octaveMax, RandomSource& random);

/** The note-on velocity of a voice's sounding step: its `velocity` (1..127), varied by its
    `humanize` amount (0..1), within 1..127. */
int humanizedVelocity (int velocity, float humanize, RandomSource& random);

/** A timing offset in ms for a voice's next internal-clock step, from its `humanize` amount
    (0..1), within -40..+40. */
double humanizeTimingOffsetMs (float humanize, RandomSource& random);
