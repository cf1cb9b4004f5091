#pragma once

#include <juce_core/juce_core.h>

/** Conversions of configuration values, as juce::var's own conversions do them (a real is
    truncated toward zero, a string gives the number it holds, true and false give 1 and 0, null
    or missing gives 0, false or ""), but safe for any value a file may hold: numbers beyond the
    target's range and malformed numeric strings are limited instead of overflowing.
*/

/** The value as an integer, limited to lo..hi. */
int toLimitedInt (const juce::var& value, int lo, int hi);

/** The value narrowed to single precision (NaN gives 0). */
float toSinglePrecision (const juce::var& value);

/** The value narrowed to single precision, then limited to lo..hi (NaN reads as 0 first). */
float toLimitedReal (const juce::var& value, float lo, float hi);

/** The value as a boolean. */
bool toBool (const juce::var& value);
