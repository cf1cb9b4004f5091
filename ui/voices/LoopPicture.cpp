/*
 * Paints a loop in two passes: the first finds the lowest and highest note of the steps that
 * sound, the second draws each step against that span.
 */
#include "ui/voices/LoopPicture.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

juce::Image LoopPicture::paint (const PlayedLoop& loop, juce::Colour voiceColour, int velocity, int width, int height)
{
    // Raised to at least 1 x 1 so that there is an image to draw in; it starts transparent, which
    // leaves the corners outside the rounded face clear.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    const auto w = (float) image.getWidth();
    const auto h = (float) image.getHeight();

    g.setColour (Palette::panel.withAlpha (0.6f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, KestrineDesign::FlatDrawing::kCornerSize);

    const auto length = juce::jlimit (0, kPatternSteps, loop.length);
    if (length == 0)
        return image;

    int lowest = 127, highest = 0;
    for (size_t i = 0; i < (size_t) length; ++i)
    {
        if (loop.gates[i])
        {
            lowest = juce::jmin (lowest, loop.notes[i]);
            highest = juce::jmax (highest, loop.notes[i]);
        }
    }

    // At least 1, so that a loop on a single note does not divide by zero: its bars get 10 % of
    // the height.
    const auto span = (float) juce::jmax (1, highest - lowest);
    const auto stepWidth = w / (float) length;
    const auto gap = juce::jmin (2.0f, stepWidth / 4.0f); // on each side: small pictures keep their bars
    const auto colour = voiceColour.withBrightness (0.5f + 0.5f * (float) juce::jlimit (1, 127, velocity) / 127.0f);

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        const auto x = (float) i * stepWidth + gap;

        if (! loop.gates[i])
        {
            g.setColour (Palette::outline.withAlpha (0.3f));
            g.fillRect (x, h - 6.0f, stepWidth - 2.0f * gap, 4.0f);
            continue;
        }

        // At 32 px high with notes 60 to 72, note 60 gets 3.2 px, 66 gets 16 px and 72 gets 28.8
        // px.
        const auto barHeight = (float) (loop.notes[i] - lowest) / span * h * 0.8f + h * 0.1f;
        g.setColour (colour);
        g.fillRect (x, h - barHeight, stepWidth - 2.0f * gap, barHeight);
    }

    return image;
}
