/*
 * Draws the sync lamp from a stored state and lit flag, and asks for a repaint only if the picture
 * would differ. The session's decision enters through the one-argument show, which works out the
 * dot's brightness and passes it to the two-argument one; paint then reads what was stored.
 */
#include "ui/main/SyncIndicator.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

void SyncIndicator::drawLampText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    // Some typefaces set "CLOCK LOST" a little wider than the lamp: squeeze it a little before
    // cutting it with an ellipsis.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredLeft, 1, kMinTextScale);
}

void SyncIndicator::show (SyncState newState, bool isLit)
{
    // The dot's brightness is seen only while synced: a lit flag that changes elsewhere is no change.
    const bool looksSame = newState == state && ((newState != synced && newState != linked) || isLit == lit);
    // Both are stored even without a repaint, so the next call compares against the latest values.
    state = newState;
    lit = isLit;

    if (! looksSame)
        repaint();
}

void SyncIndicator::show (const SyncLampState& lamp)
{
    // The phase starts false and flips before use, so the first synced call shows a full dot, the
    // second a dim one. A linked lamp takes its brightness from dotFull.
    if (lamp.lamp == synced)
        blinkPhase = ! blinkPhase;

    show (lamp.lamp, lamp.lamp == synced ? blinkPhase : lamp.dotFull);
    setTooltip (lamp.tooltip);
}

// Idle matches neither branch, which leaves the lamp blank.
void SyncIndicator::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float c = height / 2.0f;

    if (state == synced || state == linked)
    {
        g.setColour (lit ? Palette::accentGreen : Palette::accentGreen.withAlpha (kDimAlpha));
        g.fillEllipse (5.0f, c - 5.0f, 10.0f, 10.0f);
        g.setColour (Palette::accentGreen);
        g.setFont (KestrineDesign::makeFont (kTextHeight));
        drawLampText (g, state == linked ? "LINK" : "SYNC", juce::Rectangle<float> (20.0f, 0.0f, width - 20.0f, height));
    }
    else if (state == lost)
    {
        juce::Path triangle;
        triangle.addTriangle (10.0f, c - 6.0f, 4.0f, c + 6.0f, 16.0f, c + 6.0f);
        g.setColour (Palette::accentRed);
        g.fillPath (triangle);

        // The exclamation mark is cut out of the red triangle in the background colour: a bar from
        // 3 above the centre to 1 below, then a dot.
        g.setColour (Palette::background);
        g.fillRect (9.0f, c - 3.0f, 2.0f, 4.0f);
        g.fillEllipse (9.0f, c + 2.0f, 2.0f, 2.0f);

        g.setColour (Palette::accentRed);
        g.setFont (KestrineDesign::makeFont (kTextHeight));
        drawLampText (g, "CLOCK LOST", juce::Rectangle<float> (22.0f, 0.0f, width - 22.0f, height));
    }
}
