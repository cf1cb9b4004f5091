#include "ui/main/ClockStrip.h"

#include "session/Session.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>

using KestrineDesign::Palette;

namespace
{
constexpr float kFontHeight = 11.0f;
constexpr int kScaleWidth = 44, kLegendHeight = 14;
constexpr float kDot = 2.5f;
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
    if (everRead && version == readVersion)
        return false;

    everRead = true;
    readVersion = version;
    trace = session.getClockTrace();
    scaleMs = scaleFor (trace);
    repaint();
    return true;
}

double ClockStrip::scaleFor (const ClockTrace& t)
{
    double largest = 0.0;
    for (const auto* samples : { &t.arrivals, &t.lateness })
        for (const auto& s : *samples)
            if (std::isfinite (s.valueMs))
                largest = std::max (largest, (double) std::abs (s.valueMs));

    for (double decade = 1.0;; decade *= 10.0)
        for (const double step : { 1.0, 2.0, 5.0 })
            if (largest <= step * decade || decade >= 1.0e4)
                return step * decade;
}

juce::Point<float> ClockStrip::placeOf (const TimingSample& sample, double nowMs, double scale,
                                        juce::Rectangle<float> bounds)
{
    const double share = 1.0 - (nowMs - sample.timeMs) / ClockTrace::kSpanMs;
    const double height = std::clamp ((double) sample.valueMs / scale, -1.0, 1.0);
    return { bounds.getX() + (float) (share * bounds.getWidth()),
             bounds.getCentreY() - (float) (height * 0.5 * bounds.getHeight()) };
}

juce::Rectangle<float> ClockStrip::plotArea() const
{
    return getLocalBounds().toFloat().withTrimmedLeft ((float) kScaleWidth).withTrimmedTop ((float) kLegendHeight).reduced (2.0f, 3.0f);
}

void ClockStrip::paint (juce::Graphics& g)
{
    const auto area = plotArea();
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (area.expanded (2.0f, 3.0f), 3.0f);
    g.setColour (Palette::getOutline());
    g.drawHorizontalLine (juce::roundToInt (area.getCentreY()), area.getX(), area.getRight());

    // The scale at the left, the legend above.
    g.setFont (KestrineDesign::makeFont (kFontHeight));
    g.setColour (Palette::textSecondary);
    const auto reach = juce::String (juce::roundToInt (scaleMs)) + " ms";
    const int left = 0, width = kScaleWidth - 4;
    g.drawText ("+" + reach, left, (int) area.getY() - 2, width, 12, juce::Justification::centredRight);
    g.drawText ("0", left, (int) area.getCentreY() - 6, width, 12, juce::Justification::centredRight);
    g.drawText (juce::String::fromUTF8 ("\xe2\x88\x92") + reach, left, (int) area.getBottom() - 10, width, 12,
                juce::Justification::centredRight);

    const int legendY = 0;
    auto legend = getLocalBounds().withTrimmedLeft (kScaleWidth).removeFromTop (kLegendHeight);
    g.drawText ("last 10 s, late above", legend, juce::Justification::centredLeft);
    auto items = legend.removeFromRight (230);
    for (const auto& [colour, text] : { std::pair { kArrivalColour, "clock pulses' arrival" },
                                        std::pair { kLatenessColour, "our notes' lateness" } })
    {
        auto item = items.removeFromLeft (115);
        g.setColour (colour);
        g.fillEllipse ((float) item.getX(), (float) legendY + 4.5f, 5.0f, 5.0f);
        g.setColour (Palette::textSecondary);
        g.drawText (text, item.withTrimmedLeft (8), juce::Justification::centredLeft);
    }

    // The samples: the pulses first, our notes over them.
    for (const auto& [samples, colour] : { std::pair { &trace.arrivals, kArrivalColour },
                                           std::pair { &trace.lateness, kLatenessColour } })
    {
        g.setColour (colour.withAlpha (0.85f));
        for (const auto& s : *samples)
        {
            const auto p = placeOf (s, trace.nowMs, scaleMs, area);
            if (p.x >= area.getX() && p.x <= area.getRight())
                g.fillRect (p.x - 0.5f * kDot, p.y - 0.5f * kDot, kDot, kDot);
        }
    }
}
