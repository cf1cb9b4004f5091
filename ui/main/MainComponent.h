#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main screen: for now a plain dark 1700 x 700 surface that fixes the window's first size. */
class MainComponent final : public juce::Component
{
public:
    static constexpr int kWidth = 1700;
    static constexpr int kHeight = 700;

    MainComponent();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
