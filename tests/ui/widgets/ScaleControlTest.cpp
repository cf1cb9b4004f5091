/*
 * Drives a ScaleControl by calling its mouse handlers and setters directly, then checks the value,
 * the callbacks, the label and the painted pixels. The fixture's onValueChange appends to a
 * vector, so its size tells how often the control notified and its last entry what it sent. A
 * press sets the value from the height, and drags then move it relative to that, so the drag tests
 * press first and release before the next case. Repaints are counted by a RepaintProbe wrapped
 * around the control.
 */
#include "tests/ui/widgets/RepaintProbe.h"
#include "tests/ui/widgets/SyntheticMouse.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/ScaleControl.h"

#include <gtest/gtest.h>

#include <vector>

using KestrineDesign::ScaleControl;
using SyntheticMouse::mouseAt;

namespace
{
const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys kLeftShift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys kLeftAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
} // namespace

/** A 30 x 100 bar that records what it reports. */
class ScaleControlTest : public ::testing::Test
{
protected:
    ScaleControlTest()
    {
        // With a height of 100, one pixel is worth 0.01 for a press: y 18 gives 1 - 0.18 = 0.82.
        control.setSize (30, 100);
        // JUCE's getComponentAt finds nothing in an invisible component, so the label hit test
        // needs this.
        control.setVisible (true);
        control.onValueChange = [this] (float v) { reported.push_back (v); };
    }

    void press (int y, juce::ModifierKeys mods = kLeft)
    {
        control.mouseDown (mouseAt (control, { 15.0f, (float) y }, mods, { 15.0f, (float) y }));
    }

    void drag (int y, juce::ModifierKeys mods = kLeft)
    {
        control.mouseDrag (mouseAt (control, { 15.0f, (float) y }, mods));
    }

    juce::String labelText()
    {
        // The label has to be the first child. If it is not, the placeholder text makes the
        // comparison fail readably instead of dereferencing null.
        auto* label = dynamic_cast<juce::Label*> (control.getChildComponent (0));
        return label != nullptr ? label->getText() : juce::String ("<no label>");
    }

    ScaleControl control;
    std::vector<float> reported;
};

TEST_F (ScaleControlTest, APressSetsTheValueFromItsHeight)
{
    struct Case { int y; float value; };
    // The case at y 0 has to stay last: the extra press after the loop relies on the value already
    // being 1.
    const Case cases[] = { { 18, 0.82f }, { 75, 0.25f }, { 99, 0.01f }, { 0, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "y " << c.y);
        press (c.y);
        control.mouseUp (mouseAt (control, { 15.0f, (float) c.y }));
        EXPECT_NEAR (control.getValue(), c.value, 1.0e-6);
        ASSERT_FALSE (reported.empty());
        EXPECT_NEAR (reported.back(), c.value, 1.0e-6);
    }
    // One report per press; the mouseUp adds none.
    EXPECT_EQ (reported.size(), std::size (cases));

    press (0); // already at the top: nothing to report
    EXPECT_EQ (reported.size(), std::size (cases));
}

TEST_F (ScaleControlTest, DragsMoveTheValueRelativeToThePressPoint)
{
    struct Case { float min, max; juce::ModifierKeys mods; int dragTo; float value; };
    // 200 px of drag span the whole range, so 100 px up gives 0.25 + 0.5 = 0.75, or 0.25 + 1 =
    // 1.25 in a range of 2. With Shift the same 100 px add a tenth of the range, not a tenth of
    // the normal move: 0.25 + 0.1 = 0.35. Downwards, 0.25 - 0.5 is held at 0.
    const Case cases[] = {
        { 0.0f, 1.0f, kLeft, -25, 0.75f },     // 100 px up: half the range (not the pointer's height)
        { 0.0f, 1.0f, kLeftShift, -25, 0.35f }, // with Shift a tenth
        { 0.0f, 2.0f, kLeft, -25, 1.25f },      // half of a range of 2
        { 0.0f, 1.0f, kLeft, 175, 0.0f },       // down past the bottom: clamped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "range " << c.max << ", drag to " << c.dragTo);
        control.setRange (c.min, c.max);
        press (75); // sets 0.25
        // The starting point must be 0.25 in every range, otherwise the results in the table do
        // not follow.
        ASSERT_FLOAT_EQ (control.getValue(), 0.25f);
        drag (c.dragTo, c.mods);
        EXPECT_NEAR (control.getValue(), c.value, 1.0e-6);
        EXPECT_NEAR (reported.back(), c.value, 1.0e-6);
        control.mouseUp (mouseAt (control, { 15.0f, (float) c.dragTo }));
    }
}

TEST_F (ScaleControlTest, AltSnapsToTheNearestQuarter)
{
    struct Case { int pixelsUp; float snapped; };
    // Each pixel is 1/200 of the range, so 24 px up is 0.5 + 0.12 = 0.62, which lies 0.12 from 0.5
    // and 0.13 from 0.75.
    const Case cases[] = {
        { 24, 0.5f },   // 0.62
        { 25, 0.5f },   // 0.625, equally near: the lower quarter comes first
        { 26, 0.75f },  // 0.63
        { -70, 0.25f }, // 0.15
        { 90, 1.0f },   // 0.95
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.pixelsUp << " px up");
        press (50); // 0.5
        drag (50 - c.pixelsUp, kLeftAlt);
        EXPECT_FLOAT_EQ (control.getValue(), c.snapped);
        control.mouseUp (mouseAt (control, { 15.0f, 0.0f }));
    }
}

TEST_F (ScaleControlTest, ARightPressAndAPressOnTheLabelChangeNothing)
{
    // Set without notifying, so that reported is still empty for the check at the end.
    control.setValue (0.3f, false);

    press (80, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    drag (0, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (control.getValue(), 0.3f);

    // The label band at the top takes the press itself.
    auto* hit = control.getComponentAt (15, 8);
    ASSERT_NE (hit, nullptr);
    EXPECT_NE (hit, &control);
    hit->mouseDown (mouseAt (*hit, { 13.0f, 6.0f }, kLeft, { 13.0f, 6.0f }));
    hit->mouseUp (mouseAt (*hit, { 13.0f, 6.0f }));

    EXPECT_FLOAT_EQ (control.getValue(), 0.3f);
    EXPECT_TRUE (reported.empty());
}

TEST_F (ScaleControlTest, TheSameValueAgainNeitherRepaintsNorNotifies)
{
    // The probe is destroyed before the fixture's control and detaches it, so the control never
    // keeps a dead parent.
    RepaintProbe probe (control);

    control.setValue (0.3f, true);
    EXPECT_GT (probe.getCount(), 0);
    EXPECT_EQ (reported.size(), 1u);

    probe.reset();
    control.setValue (0.3f, true);
    EXPECT_EQ (probe.getCount(), 0);
    EXPECT_EQ (reported.size(), 1u);

    // Repainting and notifying are separate: the flag silences only the callback.
    control.setValue (0.4f, false); // changes, but quietly
    EXPECT_GT (probe.getCount(), 0);
    EXPECT_EQ (reported.size(), 1u);
}

TEST_F (ScaleControlTest, LabelShowsATruncatedPercentageOrTheFormattersText)
{
    struct Case { float value; const char* text; };
    // 0.999 tells truncation from rounding, which would show 100%. The last value, 0.257, stays in
    // the control for the formatter check.
    const Case cases[] = { { 0.999f, "99%" }, { 0.0f, "0%" }, { 1.0f, "100%" }, { 0.257f, "25%" } };

    for (const auto& c : cases)
    {
        control.setValue (c.value, false);
        EXPECT_EQ (labelText(), c.text);
    }

    control.textFormatter = [] (float v) { return juce::String (1 + (int) (126.0f * v)); };
    // The value does not change here, so the label is refreshed explicitly: 126 * 0.257 = 32.38,
    // cut to 32, plus 1.
    control.updateText();
    EXPECT_EQ (labelText(), "33"); // 1 + (int) (126 * 0.257)
}

TEST_F (ScaleControlTest, NarrowingTheRangeClampsTheValueQuietly)
{
    // The new minimum lifts the value to 0.6, and the label has to follow although no callback is
    // sent.
    control.setRange (0.6f, 1.0f);
    EXPECT_FLOAT_EQ (control.getValue(), 0.6f);
    EXPECT_EQ (labelText(), "60%");
    EXPECT_TRUE (reported.empty());
}

TEST_F (ScaleControlTest, PaintsTheLevelFromTheBottomAndAVeilWhileHovered)
{
    const juce::Colour fill { 0xFFFF0000 };
    control.setFillColour (fill);
    control.setValue (0.5f, false); // fill rows 52 ... 97

    const auto backdrop = juce::Colours::black;
    const auto empty = WidgetPainting::composite (backdrop, { juce::Colour (0x992C2C2C) });
    const auto veil = juce::Colour (0x1AFFFFFF);

    struct Row { int y; juce::Colour colour; };
    // Rows 51/52 and 97/98 straddle the two ends of the fill, so a shift of one pixel either way
    // fails.
    const Row rows[] = { { 40, empty }, { 51, empty }, { 52, fill }, { 80, fill }, { 97, fill }, { 98, empty } };

    const auto check = [&] (const juce::Image& image, bool veiled) {
        for (const auto& r : rows)
        {
            SCOPED_TRACE (testing::Message() << "row " << r.y << (veiled ? " veiled" : ""));
            // The veil, white at about 10%, lies on top of filled and empty rows alike.
            const auto expected = veiled ? WidgetPainting::composite (r.colour, { veil }) : r.colour;
            EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (15, r.y), expected));
        }
    };

    check (WidgetPainting::paintComponent (control, backdrop), false);

    control.mouseEnter (mouseAt (control, { 15.0f, 60.0f }));
    check (WidgetPainting::paintComponent (control, backdrop), true);

    // y 50 gives 0.5 again, so the fill does not move and the same row table still holds.
    press (50); // no veil while dragging
    check (WidgetPainting::paintComponent (control, backdrop), false);
    control.mouseUp (mouseAt (control, { 15.0f, 50.0f }));

    control.mouseExit (mouseAt (control, { 15.0f, 120.0f }));
    check (WidgetPainting::paintComponent (control, backdrop), false);
}
