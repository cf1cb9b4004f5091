#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look the header's labels and sliders share. Message thread. */
struct HeaderStyle final
{
    static constexpr float kLabelFontHeight = 13.0f;

    /** Grey 13 px text, centred-left. */
    static void styleLabel (juce::Label& label, const juce::String& text);
    /** A horizontal slider with the dark track, the green thumb and the faint background. */
    static void styleSlider (juce::Slider& slider);
};
