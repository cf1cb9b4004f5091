/*
 * Builds a robot head from shapes placed at fractions of the size, the green ones first so that
 * the dark face stays visible on top.
 */
#include "ui/widgets/AppIcon.h"

void drawAppIcon (juce::Graphics& g, float x, float y, float size)
{
    const juce::Colour green (0xFF4FD98A);
    const juce::Colour dark (0xFF1A1A1A);

    const float body = 0.8f * size;
    const float bx = x + 0.1f * size;
    const float by = y + 0.15f * size;
    const float r = 0.08f * size;

    auto fillCircle = [&g] (float cx, float cy, float radius)
    { g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius); };

    g.setColour (green);
    g.fillRoundedRectangle (bx, by, body, body, 0.1f * size);
    fillCircle (x + 0.5f * size, y + 0.05f * size, r);
    // The stem starts where the ball ends, 0.05 + 0.08 = 0.13 of the size, and meets the body's
    // top edge at 0.15.
    g.drawLine (x + 0.5f * size, y + 0.13f * size, x + 0.5f * size, by, 1.5f);

    g.setColour (dark);
    fillCircle (bx + 0.3f * body, by + 0.35f * body, r);
    fillCircle (bx + 0.7f * body, by + 0.35f * body, r);
    // As wide as the distance between the eyes' centres, 0.3 to 0.7 of the body.
    g.drawLine (bx + 0.3f * body, by + 0.65f * body, bx + 0.7f * body, by + 0.65f * body, 2.0f);
}
