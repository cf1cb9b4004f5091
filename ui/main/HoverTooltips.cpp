#include "ui/main/HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& s) : screen (s) { screen.addMouseListener (this, true); }

HoverTooltips::~HoverTooltips()
{
    screen.removeMouseListener (this);
    window.reset();
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&screen);
}

void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    // By now the pointer's source names the component it went to: another of the screen's keeps
    // the window. The tooltip window's own exit leaves it too, since nothing may delete a component
    // while its own mouse event is being delivered.
    const auto* under = e.source.getComponentUnderMouse();

    if (window == nullptr || e.eventComponent == window.get()
        || (under != nullptr && (under == &screen || screen.isParentOf (under))))
        return;

    window.reset();
}
