/*
 * Turns JUCE drawing calls into SVG path elements. Rectangle fills become paths and go through
 * fillPath, which applies the current transform, fill and opacity and appends one element; toSvg
 * wraps the collected elements in a document. Calls with no counterpart here go to unsupported,
 * which notes the problem while recording carries on.
 */
#include "packaging/icons/SvgRecordingContext.h"

namespace
{
/** Shortest plain decimal that keeps a thousandth of a unit: "12.8", "0", "-3.125". */
juce::String number (float value)
{
    // Rounds to whole thousandths as an int, so the value must stay within about 2.1 million
    // either way. The zeros and the point are then trimmed in two steps: "10.000" becomes "10."
    // and then "10", where a single trim of both characters would leave "1".
    auto text = juce::String (juce::roundToInt (value * 1000.0f) / 1000.0, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::String point (float x, float y) { return number (x) + " " + number (y); }

/** SVG path data with absolute commands (JUCE's own path text is not SVG). */
juce::String pathData (const juce::Path& path)
{
    juce::StringArray commands;
    // JUCE gives a curve's control points first and its end point last, the order SVG expects, so
    // the coordinates are copied straight across.
    for (juce::Path::Iterator i (path); i.next();)
    {
        using E = juce::Path::Iterator;
        switch (i.elementType)
        {
            case E::startNewSubPath:
                commands.add ("M" + point (i.x1, i.y1));
                break;
            case E::lineTo:
                commands.add ("L" + point (i.x1, i.y1));
                break;
            case E::quadraticTo:
                commands.add ("Q" + point (i.x1, i.y1) + " " + point (i.x2, i.y2));
                break;
            case E::cubicTo:
                commands.add ("C" + point (i.x1, i.y1) + " " + point (i.x2, i.y2) + " " + point (i.x3, i.y3));
                break;
            case E::closePath:
                commands.add ("Z");
                break;
        }
    }
    // No separator is needed, because each command starts with its own letter.
    return commands.joinIntoString ("");
}
} // namespace

SvgRecordingContext::SvgRecordingContext (int w, int h) : width (w), height (h) {}

juce::String SvgRecordingContext::toSvg() const
{
    const auto size = juce::String (width) + " " + juce::String (height);
    // Elements keep the order in which they were recorded, so later fills paint over earlier ones,
    // as they would on a bitmap.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
           + juce::String (width) + "\" height=\"" + juce::String (height) + "\" viewBox=\"0 0 " + size + "\">\n"
           + elements.joinIntoString ("\n") + (elements.isEmpty() ? "" : "\n") + "</svg>\n";
}

void SvgRecordingContext::setOrigin (juce::Point<int> origin)
{
    addTransform (juce::AffineTransform::translation ((float) origin.x, (float) origin.y));
}

void SvgRecordingContext::addTransform (const juce::AffineTransform& transform)
{
    // The new transform acts first and the existing one after it. With a scale of 2 in place,
    // moving the origin by 10 takes x = 1 to 11 and then to 22.
    state.transform = transform.followedBy (state.transform);
}

bool SvgRecordingContext::clipToRectangle (const juce::Rectangle<int>& area)
{
    // Graphics clips to the whole drawing area by itself; a clip that cuts nothing away is harmless.
    if (! area.transformedBy (state.transform).contains (getClipBounds()))
        unsupported ("clipping");
    // True tells the caller that there is still an area to draw in, so drawing goes on even after
    // a problem was noted.
    return true;
}

bool SvgRecordingContext::clipToRectangleList (const juce::RectangleList<int>& areas)
{
    return clipToRectangle (areas.getBounds());
}

void SvgRecordingContext::excludeClipRectangle (const juce::Rectangle<int>&) { unsupported ("clipping"); }

void SvgRecordingContext::clipToPath (const juce::Path&, const juce::AffineTransform&) { unsupported ("clipping"); }

void SvgRecordingContext::clipToImageAlpha (const juce::Image&, const juce::AffineTransform&)
{
    unsupported ("clipping");
}

juce::Rectangle<int> SvgRecordingContext::getClipBounds() const { return { width, height }; }

void SvgRecordingContext::saveState() { savedStates.push_back (state); }

void SvgRecordingContext::restoreState()
{
    // Transform, fill and opacity come back together. A restore without a matching save changes
    // nothing.
    if (! savedStates.empty())
    {
        state = savedStates.back();
        savedStates.pop_back();
    }
}

void SvgRecordingContext::beginTransparencyLayer (float) { unsupported ("transparency layers"); }

void SvgRecordingContext::setFill (const juce::FillType& fill) { state.fill = fill; }

void SvgRecordingContext::setOpacity (float opacity) { state.opacity = opacity; }

void SvgRecordingContext::fillRect (const juce::Rectangle<int>& area, bool) { fillRect (area.toFloat()); }

void SvgRecordingContext::fillRect (const juce::Rectangle<float>& area)
{
    // Going through a path keeps the shape right under rotation or shear, where the result is no
    // longer an upright rectangle.
    juce::Path path;
    path.addRectangle (area);
    fillPath (path, {});
}

void SvgRecordingContext::fillRectList (const juce::RectangleList<float>& areas)
{
    for (const auto& area : areas)
        fillRect (area);
}

void SvgRecordingContext::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
{
    // Nothing is written for such a fill; the noted problem is the sign that the drawing lacks a
    // shape.
    if (! state.fill.isColour())
    {
        unsupported ("gradient or image fills");
        return;
    }

    auto placed = path;
    // The path's own transform comes first, then the context's. The coordinates are written
    // already placed, so the elements need no transform attribute and later changes of state
    // cannot move them.
    placed.applyTransform (transform.followedBy (state.transform));

    // The opacity multiplies the alpha the colour already has: a half-transparent colour at
    // opacity 0.5 ends up at about a quarter.
    const auto colour = state.fill.colour.withMultipliedAlpha (state.opacity);
    // The colour is written as six hex digits without alpha. Alpha goes into fill-opacity when it
    // is below 255, so 128 gives 128 / 255, written as "0.502".
    auto element = "<path fill=\"#" + colour.toDisplayString (false).toLowerCase() + "\"";
    if (colour.getAlpha() != 0xFF)
        element << " fill-opacity=\"" << number (colour.getFloatAlpha()) << "\"";
    // SVG fills by the non-zero rule unless told otherwise, so the attribute is needed for
    // even-odd paths alone; without it their holes could be filled in.
    if (! placed.isUsingNonZeroWinding())
        element << " fill-rule=\"evenodd\"";
    element << " d=\"" << pathData (placed) << "\"/>";
    elements.add (element);
}

void SvgRecordingContext::drawImage (const juce::Image&, const juce::AffineTransform&) { unsupported ("images"); }

void SvgRecordingContext::drawLine (const juce::Line<float>&) { unsupported ("hairlines"); }

#if JUCE_MAJOR_VERSION >= 8
void SvgRecordingContext::drawGlyphs (juce::Span<const uint16_t>, juce::Span<const juce::Point<float>>,
                                      const juce::AffineTransform&)
{
    unsupported ("text");
}

std::unique_ptr<juce::ImageType> SvgRecordingContext::getPreferredImageTypeForTemporaryImages() const
{
    return std::make_unique<juce::SoftwareImageType>();
}
#else
void SvgRecordingContext::drawGlyph (int, const juce::AffineTransform&) { unsupported ("text"); }
#endif

// Each kind of problem is kept once, however often it occurs. Nothing removes an entry, so
// isComplete stays false from the first one on.
void SvgRecordingContext::unsupported (const char* what) { problems.addIfNotAlreadyThere (what); }
