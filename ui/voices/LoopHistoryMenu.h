#pragma once

#include "engine/LoopHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A voice's loop history as a menu: one item per loop, newest first, each a small picture of the
    loop in the voice's colour (LoopPicture) beside its age, "1 loop ago", "2 loops ago", and so
    on. Item id n is the loop of n loops ago. The pictures are painted once, when the menu is made;
    nothing in it runs a timer. A voice that has played no loop yet gets one item that says so and
    does nothing. Message thread only. */
class LoopHistoryMenu final
{
public:
    static constexpr int kItemWidth = 280, kItemHeight = 40;
    static constexpr int kPictureWidth = 180;

    /** The menu of `loops` (newest first) of a voice in `voiceColour` at `velocity`. */
    static juce::PopupMenu make (const std::vector<PlayedLoop>& loops, juce::Colour voiceColour, int velocity);

    /** "1 loop ago", "2 loops ago", ... */
    static juce::String ageText (int loopsAgo);

    /** The text of the item of a voice without loops. */
    static juce::String emptyText();

    /** Opens `menu` at `target` and calls `chosen` with the loop's age when one is chosen (not
        when it is dismissed, and not once the target is gone). Without a display (no screen to
        put it on) it opens nothing. */
    static void show (juce::PopupMenu menu, juce::Component& target, std::function<void (int loopsAgo)> chosen);
};
