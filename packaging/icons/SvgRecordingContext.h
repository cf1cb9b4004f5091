#pragma once

#include "ui/widgets/Fonts.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

/** A graphics context that paints nothing but writes what it is asked to fill as SVG paths, so
    that the scalable icon is made by the very drawing code that paints the bitmap icons.

    It understands solid-colour fills of paths and rectangles under any transform, which is all
    the icon uses. Anything it cannot express faithfully (images, text, gradients, clipping,
    transparency layers, hairlines) marks the recording as incomplete instead of being dropped
    silently: check `isComplete` before using the result.
*/
class SvgRecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    /** The drawing area, in the units of the SVG's view box. */
    SvgRecordingContext (int width, int height);

    /** The whole document: an <svg> element whose view box is the drawing area. */
    juce::String toSvg() const;

    /** False once something was drawn that the SVG cannot show; `getProblems` says what. */
    bool isComplete() const { return problems.isEmpty(); }
    const juce::StringArray& getProblems() const { return problems; }

    bool isVectorDevice() const override { return true; }
    void setOrigin (juce::Point<int> origin) override;
    void addTransform (const juce::AffineTransform& transform) override;

    bool clipToRectangle (const juce::Rectangle<int>& area) override;
    bool clipToRectangleList (const juce::RectangleList<int>& areas) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override { return false; }

    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float) override;
    void endTransparencyLayer() override {}

    void setFill (const juce::FillType& fill) override;
    void setOpacity (float opacity) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>& area) override;
    void fillRectList (const juce::RectangleList<float>& areas) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;

    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }

    // JUCE 8 changed these parts of the interface. This class and the font helper in ui/widgets
    // are the only places that switch on JUCE's version.
#if JUCE_MAJOR_VERSION >= 8
    float getPhysicalPixelScaleFactor() const override { return 1.0f; }
    void drawGlyphs (juce::Span<const uint16_t>, juce::Span<const juce::Point<float>>,
                     const juce::AffineTransform&) override;
    /** Software images: whatever is drawn into one reaches the recording as an image, which it
        refuses. */
    std::unique_ptr<juce::ImageType> getPreferredImageTypeForTemporaryImages() const override;
    /** A recording is a single frame. */
    uint64_t getFrameId() const override { return 0; }
#else
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    void drawGlyph (int, const juce::AffineTransform&) override;
#endif

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
        float opacity = 1.0f;
    };

    void unsupported (const char* what);

    const int width, height;
    State state;
    std::vector<State> savedStates;
    juce::StringArray elements, problems;
    // Until told otherwise, a Graphics draws text in its context's font: JUCE's default height.
    juce::Font font = KestrineDesign::makeFont (14.0f);
};
