#pragma once

#include "engine/LoopHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A still picture of a played loop, drawn as the step display draws a loop, without playhead or
    pointer: one bar per step in the voice's colour, its height following the step's note within
    the loop's own note span (10 % to 90 % of the height), rests as a thin dim mark at the bottom,
    the brightness following the velocity, on the display's dark face. Message thread only. */
class LoopPicture final
{
public:
    /** The picture of `loop` at `width` x `height`, painted once. */
    static juce::Image paint (const PlayedLoop& loop, juce::Colour voiceColour, int velocity, int width, int height);
};
