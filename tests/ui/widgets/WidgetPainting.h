#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

/** Helpers for pixel tests of components painted without a window. */
namespace WidgetPainting
{
/** An opaque image of `size` filled with `backdrop`, then painted by `painter`. An opaque
    backdrop keeps translucent paint exact (no premultiplied round trip). */
inline juce::Image paintImage (juce::Rectangle<int> size, juce::Colour backdrop,
                               const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (size.getWidth(), 1), juce::jmax (size.getHeight(), 1), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    painter (g);
    return image;
}

/** `component` with its children, painted over `backdrop`. */
inline juce::Image paintComponent (juce::Component& component, juce::Colour backdrop = juce::Colours::black)
{
    return paintImage (component.getLocalBounds(), backdrop,
                       [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

/** What `layers` painted in order over `backdrop` give, as the renderer composites them. */
inline juce::Colour composite (juce::Colour backdrop, std::initializer_list<juce::Colour> layers)
{
    for (auto layer : layers)
        backdrop = backdrop.overlaidWith (layer);
    return backdrop;
}

/** Colours equal within `tolerance` per channel (the renderer's blending rounds). */
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

/** The smallest rectangle holding every pixel of `image` for which `isInk` holds (empty if none). */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& isInk)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isInk (image.getPixelAt (x, y)))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

/** True when the two images hold the same pixels within `tolerance`; else says where they differ. */
inline ::testing::AssertionResult sameImages (const juce::Image& actual, const juce::Image& expected, int tolerance = 0)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
            if (auto r = near (actual.getPixelAt (x, y), expected.getPixelAt (x, y), tolerance); ! r)
                return r << " at (" << x << ", " << y << ")";

    return ::testing::AssertionSuccess();
}
} // namespace WidgetPainting
