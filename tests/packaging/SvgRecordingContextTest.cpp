#include "packaging/icons/SvgRecordingContext.h"
#include "ui/widgets/AppIcon.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

namespace
{
using Painter = std::function<void (juce::Graphics&)>;

juce::Image paintDirectly (int size, const Painter& paint)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

SvgRecordingContext record (int size, const Painter& paint)
{
    SvgRecordingContext recording (size, size);
    juce::Graphics g (recording);
    paint (g);
    return recording;
}

/** The SVG read back by JUCE's own SVG parser and painted at its natural size. */
juce::Image paintSvg (const juce::String& svg, int size)
{
    auto xml = juce::parseXML (svg);
    if (xml == nullptr)
        return {};

    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return {};

    return paintDirectly (size, [&] (juce::Graphics& g) { drawable->draw (g, 1.0f); });
}

/** Pixels whose premultiplied channels differ by more than `tolerance`. */
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int channels[][2] = { { p.getAlpha(), q.getAlpha() },
                                        { p.getRed(), q.getRed() },
                                        { p.getGreen(), q.getGreen() },
                                        { p.getBlue(), q.getBlue() } };
            for (const auto& c : channels)
                if (std::abs (c[0] - c[1]) > tolerance)
                {
                    ++count;
                    break;
                }
        }
    return count;
}
} // namespace

TEST (SvgRecordingContext, IconReadBackPaintsTheSamePictureAsTheDirectDrawing)
{
    // The scalable icon must be the same picture as the bitmaps, at the canvas size and beyond it.
    for (int size : { 16, 256, 512 })
    {
        const Painter icon = [size] (juce::Graphics& g) { drawAppIcon (g, 0.0f, 0.0f, (float) size); };
        const auto recording = record (size, icon);
        ASSERT_TRUE (recording.isComplete()) << recording.getProblems().joinIntoString (", ");

        const auto fromSvg = paintSvg (recording.toSvg(), size);
        ASSERT_TRUE (fromSvg.isValid()) << "the SVG does not parse:\n" << recording.toSvg();

        // Coordinates are written to a thousandth of a unit, which may move the coverage of a rare
        // edge pixel a little, never more.
        const auto direct = paintDirectly (size, icon);
        EXPECT_LE (differingPixels (fromSvg, direct, 0), size * size / 10000) << size;
        EXPECT_EQ (differingPixels (fromSvg, direct, 16), 0) << size;
    }
}

TEST (SvgRecordingContext, KeepsTransformsTranslucencyAndFillRules)
{
    const Painter painter = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::red.withAlpha (0.5f));
        g.fillRect (4, 4, 20, 10);

        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (0.4f, 32.0f, 32.0f).translated (3.0f, -2.0f));
        juce::Path ring;
        ring.addEllipse (20.0f, 20.0f, 30.0f, 30.0f);
        ring.addEllipse (28.0f, 28.0f, 14.0f, 14.0f);
        ring.setUsingNonZeroWinding (false);
        g.setColour (juce::Colours::blue);
        g.fillPath (ring);
    };

    const auto recording = record (64, painter);
    ASSERT_TRUE (recording.isComplete());
    EXPECT_TRUE (recording.toSvg().contains ("fill-opacity=\"0.502\""));
    EXPECT_TRUE (recording.toSvg().contains ("fill-rule=\"evenodd\""));
    EXPECT_EQ (differingPixels (paintSvg (recording.toSvg(), 64), paintDirectly (64, painter), 3), 0);
}

TEST (SvgRecordingContext, RefusesWhatPathsCannotShow)
{
    struct Case
    {
        const char* what;
        Painter paint;
    };
    const Case cases[] = {
        { "text", [] (juce::Graphics& g) { g.drawSingleLineText ("Zendrel", 2, 20); } },
        { "images", [] (juce::Graphics& g) { g.drawImageAt (juce::Image (juce::Image::ARGB, 4, 4, true), 0, 0); } },
        { "gradient or image fills",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 10, 10, false));
              g.fillEllipse (0, 0, 10, 10);
          } },
        { "clipping",
          [] (juce::Graphics& g)
          {
              g.reduceClipRegion (2, 2, 5, 5);
              g.fillAll (juce::Colours::green);
          } },
    };

    for (const auto& c : cases)
    {
        const auto recording = record (32, c.paint);
        EXPECT_FALSE (recording.isComplete()) << c.what;
        EXPECT_TRUE (recording.getProblems().contains (c.what))
            << c.what << ": " << recording.getProblems().joinIntoString (", ");
    }
}
