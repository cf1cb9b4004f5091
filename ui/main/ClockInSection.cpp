/*
 * Shows how well the followed MIDI clock runs, as two lines of figures above a strip of dots, with
 * the session's smoothing toggle over both. Readings come in through show(), which has describe()
 * turn them into text and keeps that text in lines; paint() draws only what is kept there. Empty
 * lines mean that no clock is followed, and paint() then writes a hint in their place.
 */
#include "ui/main/ClockInSection.h"

#include "session/Session.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
const juce::Colour kLabelColour { 0xFFAAAAAA };
constexpr float kFontHeight = 13.0f;
constexpr int kTitleHeight = 24, kRowHeight = 32, kLineHeight = 18, kToggleWidth = 100;
const juce::String kNone = juce::String::fromUTF8 ("\xe2\x80\x93"); // an en dash: no figure yet
} // namespace

ClockInSection::ClockInSection (Session& s) : session (s)
{
    JUCE_ASSERT_MESSAGE_THREAD

    smoothing.setClickingTogglesState (true);
    // The session's own setting is shown before onClick is assigned, so building the panel writes
    // nothing back to it.
    smoothing.setToggleState (session.isSmoothing(), juce::dontSendNotification);
    smoothing.setTooltip ("Smoothing: notes follow the incoming clock's steady grid instead of each pulse's "
                          "arrival, so the sender's jitter stays out of them. A sender's deliberately uneven "
                          "pulses (swing) are evened out too.");
    smoothing.onClick = [this]
    {
        session.setSmoothing (smoothing.getToggleState());
        showToggle();
    };
    showToggle();
    addAndMakeVisible (smoothing);
    // Added without being shown: show() makes the strip visible once a clock is followed.
    addChildComponent (strip);
}

void ClockInSection::showToggle()
{
    smoothing.setColour (juce::TextButton::buttonColourId,
                         smoothing.getToggleState() ? Palette::accentGreen.withAlpha (0.6f) : Palette::panel);
}

juce::StringArray ClockInSection::describe (const ClockHealth& health)
{
    if (! health.following)
        return {};

    const auto& t = health.tracker;
    const auto tempo = t.tracking ? juce::String (t.bpm, 2) + " BPM" : kNone;
    const auto jitter = t.tracking ? juce::String (t.jitterMs, 1) + " ms" : kNone;
    // The sign is picked after rounding, so 12.4 reads +12, -3.2 reads -3 (the number brings its
    // own minus) and -0.3 reads +0.
    const int ppm = juce::roundToInt (t.driftPpmPerMinute);
    const auto drift = t.hasDrift ? (ppm >= 0 ? "+" : "") + juce::String (ppm) + " ppm/min" : kNone;
    const auto lateness = health.hasSendLateness ? juce::String (health.sendLatenessP99Ms, 2) + " ms" : kNone;

    return { "Tracked tempo " + tempo + "   jitter " + jitter + "   drift " + drift + "   "
                 + ClockHealth::describeDropouts (t.dropouts) + ClockHealth::describeDroppedPulses (health.droppedPulses, "   "),
             "Our own send lateness (p99, last 1000 notes) " + lateness };
}

void ClockInSection::show (const ClockHealth& health)
{
    strip.setVisible (health.following);
    if (health.following)
        strip.refresh();

    auto next = describe (health);
    // The rounded texts are compared, not the readings: 120.001 and 120.004 BPM both give 120.00
    // and cost no repaint.
    if (next == lines)
        return;

    lines = std::move (next);
    repaint();
}

void ClockInSection::paint (juce::Graphics& g)
{
    g.setColour (kLabelColour);
    g.setFont (KestrineDesign::makeFont (kFontHeight, true));
    g.drawText ("MIDI clock in", 0, 0, getWidth(), kTitleHeight, juce::Justification::centredLeft);

    g.setFont (KestrineDesign::makeFont (kFontHeight));
    const int top = kTitleHeight + kRowHeight;

    if (lines.isEmpty())
    {
        g.drawText ("Its health shows here while a MIDI input is the clock source", 0, top, getWidth(), kLineHeight,
                    juce::Justification::centredLeft);
        return;
    }

    g.setColour (Palette::textPrimary);
    for (int i = 0; i < lines.size(); ++i)
        g.drawFittedText (lines[i], 0, top + i * kLineHeight, getWidth(), kLineHeight, juce::Justification::centredLeft,
                          1, 0.8f);
}

void ClockInSection::resized()
{
    smoothing.setBounds (0, kTitleHeight + 3, kToggleWidth, kRowHeight - 6);
    // Counted from the bottom: at kHeight the text ends at 24 + 32 + 2 * 18 = 92 and the strip
    // starts 4 pixels below, at 96.
    strip.setBounds (0, getHeight() - ClockStrip::kHeight, getWidth(), ClockStrip::kHeight);
}
