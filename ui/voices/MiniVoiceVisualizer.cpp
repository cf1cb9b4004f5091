#include "ui/voices/MiniVoiceVisualizer.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>
#include <cstdlib>

using KestrineDesign::Palette;

namespace
{
constexpr float kBackgroundAlpha = 0.6f;
constexpr float kRestAlpha = 0.3f;
constexpr float kBarGap = 2.0f; // on each side of a bar
constexpr float kRestMarkHeight = 4.0f; // drawn from H - 6
constexpr float kRestMarkBottomGap = 2.0f;
constexpr float kPlayheadOutline = 1.5f;
constexpr float kHoverOutline = 1.0f;
constexpr int kMiddleCOctave = 3; // note 60 is "C3"
const juce::Colour kLabelBackground { 0xEE000000 };

int noteAt (const VoiceParameters& v, int step)
{
    // Steps beyond the stored arrays sound middle C.
    return step < (int) v.sequence.size() ? v.sequence[(size_t) step].load() : 60;
}

bool gateOn (const VoiceParameters& v, int step)
{
    return step >= (int) v.gatePattern.size() || v.gatePattern[(size_t) step].load();
}

float playheadAlpha (int distance)
{
    // The playhead is solid; its three neighbours on either side fade, the rest stay at 0.4.
    return distance == 0 ? 1.0f : 1.0f - 0.2f * (float) juce::jmin (distance, 3);
}
} // namespace

MiniVoiceVisualizer::MiniVoiceVisualizer() : voiceColour (Palette::voiceColours[0])
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (kTimerPeriodMs);
}

MiniVoiceVisualizer::~MiniVoiceVisualizer() { stopTimer(); }

void MiniVoiceVisualizer::setVoice (const VoiceParameters* voiceToShow)
{
    voice = voiceToShow;
    repaint();
}

void MiniVoiceVisualizer::setVoiceColour (juce::Colour newColour)
{
    voiceColour = newColour;
    repaint();
}

void MiniVoiceVisualizer::timerCallback()
{
    if (voice == nullptr)
        return;

    const auto step = voice->currentStep.load();
    if (step != lastSeenStep)
    {
        lastSeenStep = step;
        repaint();
    }
}

void MiniVoiceVisualizer::mouseMove (const juce::MouseEvent& e)
{
    if (voice == nullptr)
        return;

    const auto length = voice->sequenceLength.load();
    if (length < 1 || getWidth() < 1)
        return;

    const auto stepWidth = (float) getWidth() / (float) length;
    const auto step = (int) ((float) e.x / stepWidth);

    if (step >= 0 && step < length && step != hoverStep)
    {
        hoverStep = step;
        repaint();
    }
}

void MiniVoiceVisualizer::mouseExit (const juce::MouseEvent&)
{
    if (hoverStep != -1)
    {
        hoverStep = -1;
        repaint();
    }
}

void MiniVoiceVisualizer::paint (juce::Graphics& g)
{
    g.fillAll (Palette::panel.withAlpha (kBackgroundAlpha));

    if (voice == nullptr)
        return;

    // One read of the length for the whole frame, so bars and label agree even if it changes.
    const auto length = voice->sequenceLength.load();
    if (length <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    paintBars (g, *voice, length);

    if (hoverStep >= 0 && hoverStep < length)
        paintHoverLabel (g, *voice, length);
}

void MiniVoiceVisualizer::paintBars (juce::Graphics& g, const VoiceParameters& v, int length)
{
    const auto height = (float) getHeight();

    auto lowest = 127;
    auto highest = 0;
    for (int i = 0; i < length; ++i)
    {
        if (gateOn (v, i))
        {
            lowest = juce::jmin (lowest, noteAt (v, i));
            highest = juce::jmax (highest, noteAt (v, i));
        }
    }
    const auto span = (float) (highest - lowest > 1 ? highest - lowest : 1);

    const auto stepWidth = (float) getWidth() / (float) length;
    const auto barWidth = stepWidth - 2.0f * kBarGap;
    const auto playhead = v.currentStep.load();
    const auto brightness = 0.5f + 0.5f * (float) v.velocity.load() / 127.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto x = (float) i * stepWidth;

        if (! gateOn (v, i))
        {
            g.setColour (Palette::outline.withAlpha (kRestAlpha));
            g.fillRect (x + kBarGap, height - kRestMarkHeight - kRestMarkBottomGap, barWidth, kRestMarkHeight);
            continue;
        }

        const auto barHeight = (float) (noteAt (v, i) - lowest) / span * height * 0.8f + height * 0.1f;
        const juce::Rectangle<float> bar { x + kBarGap, height - barHeight, barWidth, barHeight };

        g.setColour (voiceColour.withAlpha (playheadAlpha (std::abs (i - playhead))).withBrightness (brightness));
        g.fillRect (bar);

        if (i == playhead)
        {
            g.setColour (Palette::textPrimary.withAlpha (0.8f));
            g.drawRect (bar, kPlayheadOutline);
        }
        else if (i == hoverStep)
        {
            g.setColour (Palette::textPrimary.withAlpha (0.4f));
            g.drawRect (bar, kHoverOutline);
        }
    }
}

void MiniVoiceVisualizer::paintHoverLabel (juce::Graphics& g, const VoiceParameters& v, int length)
{
    auto text = juce::MidiMessage::getMidiNoteName (noteAt (v, hoverStep), true, true, kMiddleCOctave) + " ("
                + juce::String (hoverStep + 1) + "/" + juce::String (length) + ")";

    if (! gateOn (v, hoverStep))
        text << " [OFF]";

    const auto font = KestrineDesign::makeFont (kLabelFontHeight);
    const auto textWidth = (int) std::ceil (KestrineDesign::getTextWidth (font, text));
    const juce::Rectangle<int> box { 4, 4, textWidth + 16, 18 };

    g.setColour (kLabelBackground);
    g.fillRoundedRectangle (box.toFloat(), KestrineDesign::FlatDrawing::kCornerSize);
    KestrineDesign::FlatDrawing::drawCentredText (g, text, box, font, Palette::textPrimary);
}
