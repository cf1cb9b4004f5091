#pragma once

#include "ui/main/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's only window: native title bar, resizable within 1200 x 400 .. 4000 x 3000, owning
    the main screen. Closing it quits the program at once. */
class MainWindow final : public juce::DocumentWindow
{
public:
    static constexpr int kMinWidth = 1200, kMinHeight = 400;
    static constexpr int kMaxWidth = 4000, kMaxHeight = 3000;
    static constexpr int kIconSize = 256;

    /** The main screen gets `services` (the real MIDI devices, clocks and dialogs unless a test
        passes its own). */
    explicit MainWindow (const juce::String& name,
                         const MainComponent::Services& services = MainComponent::Services::forProgram());

    void closeButtonPressed() override;

    /** Where the first window goes: at `width` x `height` (the screen's own size), or as much of it
        as the display's `userArea` holds but not below the minimum size, centred in that area
        (its top-left corner where the area is smaller than the minimum). Pure. */
    static juce::Rectangle<int> firstBounds (juce::Rectangle<int> userArea, int width, int height);

    /** The screen the window holds. */
    MainComponent& getMainComponent();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
