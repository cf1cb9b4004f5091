/*
 * Plots recent clock arrivals and note lateness as two lanes of dots. While the strip is showing,
 * a timer calls refresh(), which copies the session's trace if its version has changed, derives
 * one scale for both lanes and asks for a repaint. paint() works from that copy alone, with
 * getLaneArea() giving each lane's place and placeOf() each dot's, so the dots and the written
 * scale belong to the same trace.
 */
#include "ui/main/ClockStrip.h"

#include "session/Session.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

using KestrineDesign::Palette;

namespace
{
constexpr float kFontHeight = 11.0f;
constexpr int kLabelWidth = 62, kHeaderHeight = 14, kLaneGap = 4;
constexpr int kDot = 3;
constexpr double kScaleShare = 0.98;
} // namespace

ClockStrip::ClockStrip (Session& s) : session (s) { JUCE_ASSERT_MESSAGE_THREAD }

ClockStrip::~ClockStrip() { stopTimer(); }

void ClockStrip::lookWhileShowing()
{
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimerHz (kLooksPerSecond);
    }
    else
    {
        stopTimer();
    }
}

bool ClockStrip::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto version = session.getClockTraceVersion();
    // everRead lets the first call through even if the session's version is still 0, the value
    // readVersion starts with.
    if (everRead && version == readVersion)
        return false;

    everRead = true;
    // This version was fetched before the trace, so a change between the two reads shows as a new
    // version at the next look.
    readVersion = version;
    trace = session.getClockTrace();
    scaleMs = scaleFor (trace);
    repaint();
    return true;
}

double ClockStrip::scaleFor (const ClockTrace& t)
{
    // The scale holds 98 % of the samples; the odd late packet sits on its edge rather than
    // flattening everything else.
    std::vector<double> sizes;
    sizes.reserve (t.arrivals.size() + t.lateness.size());
    for (const auto* samples : { &t.arrivals, &t.lateness })
        for (const auto& s : *samples)
            if (std::isfinite (s.valueMs))
                sizes.push_back (std::abs ((double) s.valueMs));

    double reach = 0.0;
    if (! sizes.empty())
    {
        // 120 samples give ceil (117.6) - 1 = 117, leaving two values that may lie beyond the
        // reach; a single sample gives 0. An empty list must not get here, as the rank would wrap
        // round.
        const auto rank = (size_t) std::ceil (kScaleShare * (double) sizes.size()) - 1;
        std::nth_element (sizes.begin(), sizes.begin() + (std::ptrdiff_t) rank, sizes.end());
        reach = sizes[rank];
    }

    // A reach of 3.2 gives 5, 12 gives 20, and 0 (no samples) gives 1. Once decade is 10000 its
    // first step is returned whatever the reach, which ends the loop.
    for (double decade = 1.0;; decade *= 10.0)
        for (const double step : { 1.0, 2.0, 5.0 })
            if (reach <= step * decade || decade >= 1.0e4)
                return step * decade;
}

juce::Point<float> ClockStrip::placeOf (const TimingSample& sample, double nowMs, double scale,
                                        juce::Rectangle<float> bounds)
{
    // A sample at nowMs sits on the right edge (1), one kSpanMs old on the left (0).
    const double share = 1.0 - (nowMs - sample.timeMs) / ClockTrace::kSpanMs;
    const double height = std::clamp ((double) sample.valueMs / scale, -1.0, 1.0);
    return { bounds.getX() + (float) (share * bounds.getWidth()),
             bounds.getCentreY() - (float) (height * 0.5 * bounds.getHeight()) };
}

juce::Rectangle<float> ClockStrip::getLaneArea (int lane) const
{
    auto area = getLocalBounds().withTrimmedLeft (kLabelWidth).withTrimmedTop (kHeaderHeight);
    const int laneHeight = (area.getHeight() - kLaneGap) / 2;
    return area.withHeight (laneHeight).translated (0, lane * (laneHeight + kLaneGap)).toFloat().reduced (2.0f, 2.0f);
}

void ClockStrip::paint (juce::Graphics& g)
{
    g.setFont (KestrineDesign::makeFont (kFontHeight));
    g.setColour (Palette::textSecondary);
    auto header = getLocalBounds().withTrimmedLeft (kLabelWidth).removeFromTop (kHeaderHeight);
    g.drawText ("last 10 s, late above the line", header, juce::Justification::centredLeft);
    g.drawText (juce::String::fromUTF8 ("\xc2\xb1") + juce::String (juce::roundToInt (scaleMs)) + " ms", header,
                juce::Justification::centredRight);

    const struct
    {
        const char* label;
        const std::vector<TimingSample>* samples;
        juce::Colour colour;
    } lanes[] = { { "clock in", &trace.arrivals, kArrivalColour }, { "our notes", &trace.lateness, kLatenessColour } };

    for (int lane = 0; lane < 2; ++lane)
    {
        const auto area = getLaneArea (lane);
        g.setColour (Palette::panel);
        // Growing by 2 undoes the inset of getLaneArea(), so a dot centred on the lane's edge
        // still lies on the panel.
        g.fillRoundedRectangle (area.expanded (2.0f), 3.0f);
        g.setColour (Palette::getOutline());
        g.drawHorizontalLine (juce::roundToInt (area.getCentreY()), area.getX(), area.getRight());
        g.setColour (Palette::textSecondary);
        g.drawText (lanes[lane].label, 0, (int) area.getY(), kLabelWidth - 6, (int) area.getHeight(),
                    juce::Justification::centredRight);

        // Whole-pixel dots: crisp at this size, and a 1 ms step stays a clear step.
        g.setColour (lanes[lane].colour);
        for (const auto& s : *lanes[lane].samples)
        {
            const auto p = placeOf (s, trace.nowMs, scaleMs, area);
            // Height is clamped, time is not: samples outside the span are left out.
            if (p.x >= area.getX() && p.x <= area.getRight())
                g.fillRect (juce::roundToInt (p.x) - kDot / 2, juce::roundToInt (p.y) - kDot / 2, kDot, kDot);
        }
    }
}
