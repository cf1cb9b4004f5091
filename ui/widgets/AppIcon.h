#pragma once

#include <juce_graphics/juce_graphics.h>

/** Paints the program's robot icon into the square of side `size` whose top-left corner is (x, y).
    The antenna stem and the mouth keep their fixed 1.5 and 2 pixel thickness at every size. */
void drawAppIcon (juce::Graphics& g, float x, float y, float size);
