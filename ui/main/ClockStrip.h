#pragma once

#include "session/ClockTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class Session;

/** The sync panel's drawing of the followed clock's last 10 s (ClockTrace): a lane of each
    pulse's arrival against the tracked grid (green dots) and, beside it, a lane of each of our
    note-ons' send lateness (amber dots), both in ms on one scale around their zero lines (late
    above), the scale's reach written above them. While it shows, it looks at the session 20 times a second and draws anew
    only when something new was traced, so a still clock costs no repaint.

    Message thread only; the session must outlive the strip. */
class ClockStrip final : public juce::Component, private juce::Timer
{
public:
    static constexpr int kHeight = 76;
    static constexpr int kLooksPerSecond = 20;

    explicit ClockStrip (Session& session);
    ~ClockStrip() override;

    /** Reads the trace when the session traced something since the last read, and repaints;
        returns whether it did. The timer calls it; so does the section's housekeeping reading. */
    bool refresh();

    /** The scale's reach (ms): what holds 98 % of the |values| in `trace` (the rest sit on its
        edge), rounded up to 1, 2 or 5 x 10^n, at least 1 ms. */
    static double scaleFor (const ClockTrace& trace);

    const ClockTrace& getTrace() const noexcept { return trace; }
    double getScaleMs() const noexcept { return scaleMs; }

    /** Where a sample lands in a lane of `bounds` (for the painting and its tests). */
    static juce::Point<float> placeOf (const TimingSample& sample, double nowMs, double scaleMs,
                                       juce::Rectangle<float> bounds);

    /** Where lane 0 (the clock's pulses) or 1 (our notes) is drawn. */
    juce::Rectangle<float> getLaneArea (int lane) const;

    static inline const juce::Colour kArrivalColour { 0xFF4FD98A };
    static inline const juce::Colour kLatenessColour { 0xFFE8B04A };

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override { lookWhileShowing(); }
    void parentHierarchyChanged() override { lookWhileShowing(); }

private:
    void timerCallback() override { refresh(); }
    void lookWhileShowing();

    Session& session;
    ClockTrace trace;
    std::uint64_t readVersion = 0;
    bool everRead = false;
    double scaleMs = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockStrip)
};
