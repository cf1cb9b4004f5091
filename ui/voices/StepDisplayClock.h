#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What tells the step displays to look again while the engine plays: a tick at least every
    kMaxPeriodMs. On screen it ticks on the window's frames (the frames the window system paints
    anyway, so it wakes nothing of its own, and what a tick repaints goes out in that same frame),
    skipping those that come sooner than needed; off screen (no window yet, or painted into
    images) a timer ticks every kMaxPeriodMs instead.

    Message thread only. The component must outlive the clock. */
class StepDisplayClock final : private juce::Timer, private juce::ComponentListener
{
public:
    static constexpr int kMaxPeriodMs = 33;

    StepDisplayClock (juce::Component& onScreen, std::function<void()> tick);
    ~StepDisplayClock() override;

    void start();
    void stop();
    bool isRunning() const noexcept { return running; }

    /** The longest time between two ticks while running (0 while stopped). */
    int getMaxPeriodMs() const noexcept { return running ? kMaxPeriodMs : 0; }

    /** Whether the next frame, `framePeriodMs` after one `sinceTickMs` after the last tick, would
        be too late: a frame ticks unless the next would still be in time. Half a millisecond of
        leeway lets a 60 Hz display tick every second frame. */
    static bool frameTicks (double sinceTickMs, double framePeriodMs);

private:
    void timerCallback() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void chooseSource();
    void frame();

    juce::Component& component;
    std::function<void()> onTick;
    bool running = false;
    juce::VBlankAttachment frames;
    double lastTickMs = 0.0, lastFrameMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepDisplayClock)
};
