#pragma once

#include "ui/voices/VoiceEditorHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The small panel that edits a voice's two controller lanes, one line each: on or off, the CC
    number (stepping over bank select and the parameter-number controls, which a lane may not
    send), the range's low and high ends, and whether the lane keeps the voice's lock or a lock of
    its own. Each change is written to the voice at once; turning a lane on draws its values anew
    from its range (through the host, which has the random source).

    Message thread only; the voice and the host must outlive the panel (the box that shows it
    owns it). */
class CcLanePanel final : public juce::Component
{
public:
    static constexpr int kWidth = 680, kLineHeight = 28, kMargin = 8;

    CcLanePanel (VoiceParameters& voice, VoiceEditorHost& host, juce::Colour accent);

    /** Called after any change, so that the row shows the lanes at once. */
    std::function<void()> onLanesEdited;

    /** The parts of lane `lane`'s line, for tests without a mouse. */
    juce::ToggleButton& getOnButton (int lane) { return lines[(size_t) lane].on; }
    juce::Slider& getControllerSlider (int lane) { return lines[(size_t) lane].controller; }
    juce::Slider& getMinSlider (int lane) { return lines[(size_t) lane].minimum; }
    juce::Slider& getMaxSlider (int lane) { return lines[(size_t) lane].maximum; }
    juce::ToggleButton& getOwnLockButton (int lane) { return lines[(size_t) lane].ownLock; }
    juce::Slider& getLockSlider (int lane) { return lines[(size_t) lane].lock; }

    /** The allowed controller nearest `wanted`, looking upwards when `upwards`, else downwards
        (and the other way at the ends of 1..119). */
    static int allowedController (int wanted, bool upwards);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Line
    {
        juce::ToggleButton on;
        juce::Label controllerLabel, rangeLabel;
        juce::Slider controller, minimum, maximum, lock;
        juce::ToggleButton ownLock { "own lock" };
    };

    void setUpLine (int lane);
    void showLine (int lane);
    void edited();

    VoiceParameters& voice;
    VoiceEditorHost& host;
    const juce::Colour accent;
    std::array<Line, CcLane::kMaxLanes> lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CcLanePanel)
};
