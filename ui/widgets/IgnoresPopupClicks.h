#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** A widget that leaves popup-menu clicks (the right button, Ctrl-click on a Mac) to its mouse
    listeners, so that a context menu its owner opens there does not also drag a slider or toggle a
    button. Everything else is the widget's own. Message thread only. */
template <typename Widget>
class IgnoresPopupClicks : public Widget
{
public:
    using Widget::Widget;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            Widget::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            Widget::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            Widget::mouseUp (e);
    }
};
} // namespace KestrineDesign
