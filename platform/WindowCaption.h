#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
/** Asks the desktop for a dark window caption (background 0x1A1A1A, white text) on the window of
    `peer`. On Windows this sets three Desktop Window Manager attributes and ignores their results;
    elsewhere the window keeps the system's caption and nothing happens. */
void applyDarkCaption (juce::ComponentPeer& peer);
} // namespace platform
