#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The screen's tooltips: JUCE's tooltip window, made when the pointer enters the screen and
    taken away when it leaves. For as long as that window exists it polls the pointer (a timer of
    its own every 123 ms, and the desktop's every 100 ms for its global mouse listener); with the
    pointer elsewhere the program wakes for none of it, and a tip still shows as before once the
    pointer rests on a control. Message thread only; `screen` must outlive it. */
class HoverTooltips final : private juce::MouseListener
{
public:
    explicit HoverTooltips (juce::Component& screen);
    ~HoverTooltips() override;

    /** Whether the tooltip window exists (and so polls the pointer). */
    bool isPolling() const noexcept { return window != nullptr; }

private:
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::Component& screen;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltips)
};
