#pragma once

#include <juce_core/juce_core.h>

/** Compares two dotted version numbers part by part: -1 when `a` is older than `b`, 0 when they
    are equal, 1 when `a` is newer. A part counts by its leading decimal digits (after optional
    white space and sign), so "2.0-beta" equals "2.0", a part that begins with a letter counts as
    0, missing parts count as 0 ("1.0" equals "1.0.0") and two dots in a row give a 0 part.
    Surrounding white space is ignored. Any thread.
*/
int compareVersions (const juce::String& a, const juce::String& b);
