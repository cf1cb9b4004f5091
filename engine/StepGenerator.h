#pragma once

#include "engine/VoiceParameters.h"

/** A uniform float in [0, 1) from one 32-bit output of the generator. */
float drawUnit (RandomSource& random);

/** A note of the scale over the octave range, 0..127. The degree is drawn first, then the octave;
    an octave maximum below the minimum always gives the minimum. */
int generateNote (int scale, int rootNote, int octaveMin, int octaveMax, RandomSource& random);

/** The note-on velocity of a sounding step: `velocity`, varied by `humanize`, within 1..127. */
int humanizedVelocity (const VoiceParameters& voice, RandomSource& random);

/** A timing offset in ms for the voice's next internal-clock step, within -40..+40. */
double humanizeTimingOffsetMs (const VoiceParameters& voice, RandomSource& random);
