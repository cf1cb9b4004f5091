#include "ui/voices/MiniVoiceVisualizer.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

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

// `layer` painted over `backdrop`, with the renderer's own rounding.
juce::Colour paintedOver (juce::Colour backdrop, juce::Colour layer)
{
    juce::Image pixel (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (pixel);
    g.fillAll (backdrop);
    g.fillAll (layer);
    return pixel.getPixelAt (0, 0);
}

// A bar's fade (and outline) depends only on its distance from the playhead, up to 3.
int fadeClass (int step, int playhead) { return juce::jmin (std::abs (step - playhead), 3); }

// The note span the bars are scaled to: the lowest and highest note of the steps that sound.
std::pair<int, int> noteSpan (const VoiceParameters& v, int length)
{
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
    return { lowest, highest };
}
} // namespace

MiniVoiceVisualizer::MiniVoiceVisualizer()
    : voiceColour (Palette::voiceColours[0]), background (Palette::panel.withAlpha (kBackgroundAlpha))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MiniVoiceVisualizer::~MiniVoiceVisualizer() = default;

void MiniVoiceVisualizer::setVoice (const VoiceParameters* voiceToShow)
{
    voice = voiceToShow;
    lastLook = {};
    repaint();
}

void MiniVoiceVisualizer::setVoiceColour (juce::Colour newColour)
{
    voiceColour = newColour;
    repaint();
}

void MiniVoiceVisualizer::setBackdrop (juce::Colour opaqueColourBeneath)
{
    jassert (opaqueColourBeneath.isOpaque());
    background = paintedOver (opaqueColourBeneath, Palette::panel.withAlpha (kBackgroundAlpha));
    setOpaque (true);
    repaint();
}

void MiniVoiceVisualizer::refresh()
{
    if (voice == nullptr)
        return;

    const auto now = lookNow();
    const auto before = std::exchange (lastLook, now);

    if (! before.valid || before.length != now.length || before.lowest != now.lowest || before.highest != now.highest
        || before.velocity != now.velocity || before.size != now.size)
    {
        repaint();
        return;
    }

    // The bars whose note, gate or fade changed, in one repaint of the columns from the first to
    // the last of them (a wrap of the playhead spans the display).
    int first = now.length, last = -1;
    for (int i = 0; i < now.length; ++i)
    {
        if (before.notes[(size_t) i] != now.notes[(size_t) i] || before.gates[(size_t) i] != now.gates[(size_t) i]
            || fadeClass (i, before.playhead) != fadeClass (i, now.playhead))
        {
            first = juce::jmin (first, i);
            last = i;
        }
    }

    if (last >= 0)
        repaintBars (first, last, now.length);

    // The label names the hovered step's note.
    if (hoverStep >= 0 && hoverStep < now.length
        && (before.notes[(size_t) hoverStep] != now.notes[(size_t) hoverStep]
            || before.gates[(size_t) hoverStep] != now.gates[(size_t) hoverStep]))
        repaint (0, 0, getWidth(), 26);
}

MiniVoiceVisualizer::Look MiniVoiceVisualizer::lookNow() const
{
    Look look;
    look.valid = true;
    look.length = juce::jlimit (0, kPatternSteps, voice->sequenceLength.load());
    std::tie (look.lowest, look.highest) = noteSpan (*voice, look.length);
    look.velocity = voice->velocity.load();
    look.playhead = voice->currentStep.load();
    look.size = getLocalBounds();

    for (int i = 0; i < look.length; ++i)
    {
        look.notes[(size_t) i] = noteAt (*voice, i);
        look.gates[(size_t) i] = gateOn (*voice, i);
    }
    return look;
}

void MiniVoiceVisualizer::repaintBars (int first, int last, int length)
{
    // A column's bar with its outline, and a pixel either side for the edges' smoothing.
    const auto stepWidth = (float) getWidth() / (float) length;
    const auto left = (int) std::floor ((float) first * stepWidth) - 1;
    const auto right = (int) std::ceil ((float) (last + 1) * stepWidth) + 1;
    repaint (left, 0, right - left, getHeight());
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
    g.fillAll (background);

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

    const auto [lowest, highest] = noteSpan (v, length);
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
