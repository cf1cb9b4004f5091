#pragma once

#include "engine/LoopHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A voice's loop history as a menu: one item per loop, newest first, each a small picture of the
    loop in the voice's colour (LoopPicture) beside its age, "1 loop ago", "2 loops ago", and so
    on. Item id n is the loop of n loops ago. Under the loops, "Keep it" holds the same loops again
    (item id keepItemId (n)): one chosen there comes back and stays, lock at 100 % and mutation at
    0 %. The pictures are painted once, when the menu is made; nothing in it runs a timer but the
    tooltips' own while it is open. A voice that has played no loop yet gets one item that says so
    and does nothing. Message thread only. */
class LoopHistoryMenu final
{
public:
    static constexpr int kItemWidth = 280, kItemHeight = 40;
    static constexpr int kPictureWidth = 180;

    /** The menu of `loops` (newest first) of a voice in `voiceColour` at `velocity`. */
    static juce::PopupMenu make (const std::vector<PlayedLoop>& loops, juce::Colour voiceColour, int velocity);

    /** What an item id of the menu asks for: the loop of `loopsAgo` (0: none) and whether it is
        to be kept. */
    struct Choice
    {
        int loopsAgo = 0;
        bool keep = false;
    };
    static Choice choiceOf (int itemId) noexcept;

    /** The id of the "Keep it" item of the loop of `loopsAgo`. */
    static int keepItemId (int loopsAgo) noexcept { return kKeepIds + loopsAgo; }

    /** "1 loop ago", "2 loops ago", ... */
    static juce::String ageText (int loopsAgo);

    /** The text of the item of a voice without loops. */
    static juce::String emptyText();

    /** "Keep it", and its tooltip: what lock does to a restored loop. */
    static juce::String keepText();
    static juce::String keepTip();

    /** Opens `menu` at `target` and calls `chosen` with the chosen item's id when one is chosen
        (not when it is dismissed, and not once the target is gone). Without a display (no screen
        to put it on) it opens nothing. */
    static void show (juce::PopupMenu menu, juce::Component& target, std::function<void (int itemId)> chosen);

private:
    static constexpr int kKeepIds = 1000; // above any loop's age
};
