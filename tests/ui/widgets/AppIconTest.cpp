/*
 * Draws the app icon into cleared JUCE images and reads single pixels back. One test probes a 256
 * px icon for shape and background colours, one looks at the stem at two sizes, and one draws at
 * an offset. Because the images start out transparent, a pixel the icon does not touch reads as
 * zero.
 */
#include "ui/widgets/AppIcon.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintIcon()
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (image);
    drawAppIcon (g, 0.0f, 0.0f, 256.0f);
    return image;
}
} // namespace

TEST (AppIcon, ShapesSitWhereTheGeometryPutsThem)
{
    const auto image = paintIcon();
    const juce::Colour green (0xFF4FD98A), dark (0xFF1A1A1A);

    struct Probe { const char* what; int x, y; juce::Colour colour; };
    const Probe probes[] = {
        { "body, left edge", 30, 120, green },
        { "body, below the mouth", 128, 220, green },
        { "body, right edge", 226, 200, green },
        { "antenna ball centre", 128, 12, green },
        { "antenna ball, lower rim", 128, 30, green },
        { "left eye", 87, 110, dark },
        { "right eye", 168, 110, dark },
        { "mouth, middle", 128, 171, dark },
        { "mouth, left end", 90, 171, dark },
        { "between the eyes", 128, 110, green },
        { "top-left corner", 2, 2, juce::Colours::transparentBlack },
        { "top-right corner", 253, 2, juce::Colours::transparentBlack },
        { "bottom-left corner", 2, 253, juce::Colours::transparentBlack },
        { "bottom-right corner", 250, 250, juce::Colours::transparentBlack },
        { "beside the antenna ball", 100, 12, juce::Colours::transparentBlack },
    };

    // The match is exact, so a probe has to stay clear of antialiased edges, where partial
    // coverage would change its colour.
    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), p.colour.getARGB()) << p.what;
}

TEST (AppIcon, StemKeepsItsFixedThickness)
{
    // The stem is 1.5 px wide at every size: between the ball and the body only the two pixel
    // columns at x = 127 and 128 are touched.
    for (float size : { 256.0f, 1024.0f })
    {
        const int side = (int) size;
        juce::Image image (juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g (image);
            drawAppIcon (g, 0.0f, 0.0f, size);
        }

        const int centre = side / 2;
        const int y = (int) (0.14f * size);
        // A 1.5 px stem centred on the middle covers three quarters of both columns, alpha about
        // 191. One that grew with the icon would be 6 px wide at 1024 and fill columns centre - 3
        // to centre + 2, the two outer ones checked for zero below.
        EXPECT_GT (image.getPixelAt (centre - 1, y).getAlpha(), 100) << size;
        EXPECT_GT (image.getPixelAt (centre, y).getAlpha(), 100) << size;
        EXPECT_EQ (image.getPixelAt (centre - 3, y).getAlpha(), 0) << size;
        EXPECT_EQ (image.getPixelAt (centre + 2, y).getAlpha(), 0) << size;
    }
}

TEST (AppIcon, DrawsAtTheGivenCornerAndSize)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        drawAppIcon (g, 50.0f, 50.0f, 32.0f);
    }

    // (66, 75) is (16, 25) into the 32 px icon, which corresponds to (128, 200) at 256 px.
    EXPECT_EQ (image.getPixelAt (66, 75).getARGB(), 0xFF4FD98Au); // body of the small icon
    EXPECT_EQ (image.getPixelAt (40, 40).getAlpha(), 0);            // nothing outside its square
    EXPECT_EQ (image.getPixelAt (90, 90).getAlpha(), 0);
}
