/*
 * Paints the small step display off screen and compares its pixels, hover label and repaint areas
 * with values worked out from the voice. Tests write straight into the fixture's voice, which the
 * display points at, and then either paint an image or call refresh() and read a RepaintProbe.
 * Painting takes the voice as it stands, while refresh() compares it with what it last saw, so
 * tests of repainted areas first call refresh() for a baseline and reset the probe. Expected
 * colours are layered over the same backdrop as the image.
 */
#include "tests/ui/widgets/RepaintProbe.h"
#include "tests/ui/widgets/SyntheticMouse.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/voices/MiniVoiceVisualizer.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using WidgetPainting::composite;
using SyntheticMouse::mouseAt;
using WidgetPainting::near;

namespace
{
// The background and the rest mark are translucent (alpha 0x99 is 60 %, 0x4C about 30 %), so their
// pixels depend on what lies beneath. That is why expected colours go through composite() with
// kBackdrop first.
const juce::Colour kBackground { 0x992C2C2C };
const juce::Colour kRestMark { 0x4C4A4A4A };
const juce::Colour kBarColour { 0xFF7FB5B5 };
const juce::Colour kBackdrop = juce::Colours::black;
} // namespace

/** A 160 x 100 display of a 16-step voice (10 px per step, bars 2 ... 8 of each column). */
class MiniVoiceVisualizerTest : public ::testing::Test
{
protected:
    MiniVoiceVisualizerTest()
    {
        display.setSize (160, 100);
        display.setVisible (true);
        display.setVoice (&voice);
        display.setVoiceColour (kBarColour);
        voice.sequenceLength = 16;
        // The playhead waits on the last step, which keeps its outline and the brighter bars
        // around it away from the low steps that most tests measure.
        voice.currentStep = 15;
        for (auto& note : voice.sequence)
            note = 60;
    }

    juce::Image paint() { return WidgetPainting::paintComponent (display, kBackdrop); }

    /** The first row from the top, in the middle of `step`'s column, that is not background. */
    int barTop (const juce::Image& image, int step)
    {
        // Integer arithmetic: for step 3 of 16 on 160 px this is 30 + 5 = 35, the middle of the
        // column 30 ... 39.
        const auto x = step * display.getWidth() / voice.sequenceLength + display.getWidth() / voice.sequenceLength / 2;
        const auto background = composite (kBackdrop, { kBackground });
        // A tolerance of 0 makes even a faded bar count as ink. A column with nothing in it gives
        // the image height, which no drawn bar can give.
        for (int y = 0; y < image.getHeight(); ++y)
            if (! near (image.getPixelAt (x, y), background, 0))
                return y;
        return image.getHeight();
    }

    // Only x is varied: the tests pick a step by its column.
    void hover (float x) { display.mouseMove (mouseAt (display, { x, 50.0f })); }

    // Declared before the display, which holds a pointer to it, so the voice outlives the display.
    VoiceParameters voice;
    MiniVoiceVisualizer display;
};

TEST_F (MiniVoiceVisualizerTest, BarsSpanTenToNinetyPercentOfTheLoopsNoteRange)
{
    voice.sequence[0] = 48; // lowest
    voice.sequence[1] = 72; // highest
    voice.sequence[3] = 66; // three quarters up
    voice.sequence[4] = 20; // lower still, but resting: outside the span
    // Were this 20 counted, the span would be 20 ... 72 and step 0's 48 would stand about 53 px
    // high, with its top near 47 and not at 90.
    voice.gatePattern[4] = false;
    // Were this 127 counted, step 1's 72 would stand only about 34 px high, with its top near 66
    // and not at 10.
    voice.sequence[20] = 127; // beyond the loop: outside the span

    const auto image = paint();
    EXPECT_EQ (barTop (image, 0), 90);
    EXPECT_EQ (barTop (image, 1), 10);
    EXPECT_EQ (barTop (image, 2), 50); // 60: halfway, 0.5 * 80 + 10 = 50 px high
    EXPECT_EQ (barTop (image, 3), 30); // 0.75 * 80 + 10 = 70 px high
}

TEST_F (MiniVoiceVisualizerTest, EqualNotesAllStandTenPercentHigh)
{
    // The highest and lowest notes are the same here, so the span is zero and a note's place
    // within it cannot be found by division; the bars must fall back to the lowest height.
    for (auto& note : voice.sequence)
        note = 64;

    const auto image = paint();
    for (int step = 0; step < 15; ++step) // 15 carries the playhead outline
        EXPECT_EQ (barTop (image, step), 90) << "step " << step;
}

TEST_F (MiniVoiceVisualizerTest, ARestIsOnlyAFourPixelMarkAtTheBottomEvenUnderThePlayheadAndPointer)
{
    // With this span, the 60 on step 2 would be a bar with its top at 50 if the rest were drawn as
    // a note, well inside the rows checked below.
    voice.sequence[0] = 48;
    voice.sequence[1] = 72;
    voice.gatePattern[2] = false;

    for (const bool decorated : { false, true })
    {
        SCOPED_TRACE (decorated ? "playhead and pointer on it" : "plain");
        if (decorated)
        {
            voice.currentStep = 2;
            // x 25 is the middle of step 2's column, 20 ... 29.
            hover (25.0f);
        }

        const auto image = paint();
        const auto background = composite (kBackdrop, { kBackground });
        const auto mark = composite (kBackdrop, { kBackground, kRestMark });
        for (int y = 30; y < 100; ++y) // below the hover label
        {
            // The mark fills rows 94 ... 97, which leaves two rows of background beneath it.
            const auto expected = (y >= 94 && y < 98) ? mark : background;
            for (const int x : { 21, 22, 27, 28 }) // the mark covers x 22 ... 27 of the column 20 ... 29
            {
                const auto inMark = x != 21 && x != 28;
                EXPECT_TRUE (near (image.getPixelAt (x, y), inMark ? expected : background)) << x << ", " << y;
            }
        }
    }
}

TEST_F (MiniVoiceVisualizerTest, NeighboursOfThePlayheadFadeAndTheFadeDoesNotWrap)
{
    // At step 0 a fade that wrapped would make step 15 a direct neighbour with alpha 204; it must
    // stay at 102 like the other distant steps.
    voice.currentStep = 0;
    voice.velocity = 127;

    struct Case { int step; juce::uint8 alpha; };
    // The alphas are 100, 80, 60 and 40 % of 255 for distances 0, 1, 2 and 3; from there on the
    // fade stays at 40 %.
    const Case cases[] = { { 0, 255 }, { 1, 204 }, { 2, 153 }, { 3, 102 }, { 4, 102 }, { 9, 102 }, { 15, 102 } };

    const auto image = paint();
    for (const auto& c : cases)
    {
        const auto bar = kBarColour.withAlpha (c.alpha).withBrightness (1.0f);
        // The notes are all equal, so each bar fills only the bottom 10 px, and row 95 lies inside
        // it.
        EXPECT_TRUE (near (image.getPixelAt (c.step * 10 + 5, 95), composite (kBackdrop, { kBackground, bar })))
            << "step " << c.step;
    }
}

TEST_F (MiniVoiceVisualizerTest, BrightnessFollowsVelocity)
{
    struct Case { int velocity; float brightness; };
    // Brightness runs from one half upwards as 0.5 + 0.5 * velocity / 127: velocity 100 gives 0.5
    // + 0.394 = 0.894, and velocity 1 gives 0.504.
    const Case cases[] = { { 127, 1.0f }, { 1, 0.504f }, { 100, 0.894f } };

    voice.currentStep = 0; // a solid bar: its pixels are the bar colour itself
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "velocity " << c.velocity);
        voice.velocity = c.velocity;
        const auto pixel = paint().getPixelAt (5, 95);
        // Velocity replaces the bar colour's own brightness but leaves hue and saturation alone.
        // The tolerances allow for rounding to 8-bit channels.
        EXPECT_NEAR (pixel.getBrightness(), c.brightness, 0.005f);
        EXPECT_NEAR (pixel.getHue(), kBarColour.getHue(), 0.01f);
        EXPECT_NEAR (pixel.getSaturation(), kBarColour.getSaturation(), 0.01f);
    }
}

TEST_F (MiniVoiceVisualizerTest, HoverLabelNamesTheNoteAndStep)
{
    struct Case { int length, note, step; bool resting; const char* text; };
    // Steps count from 0 in the voice but from 1 in the label, so step 2 of 16 reads 3/16. A rest
    // still names its note and adds [OFF].
    const Case cases[] = {
        { 16, 60, 2, false, "C3 (3/16)" },
        { 8, 61, 4, false, "C#3 (5/8)" },
        { 16, 60, 2, true, "C3 (3/16) [OFF]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        voice.sequenceLength = c.length;
        for (auto& note : voice.sequence) // equal notes: every bar stays at the bottom, clear of the label
            note = c.note;
        voice.gatePattern[(size_t) c.step] = ! c.resting;

        // Points at the middle of the column: with 8 steps each is 20 px wide, so step 4 is
        // hovered at 80 + 10 = 90.
        const auto stepWidth = 160.0f / (float) c.length;
        hover (stepWidth * (float) c.step + stepWidth / 2.0f);

        const auto font = KestrineDesign::makeFont (11.0f);
        // The label box is the text's width rounded up, plus 16 px of padding. The expected image
        // is drawn by hand from this, so a change to the label's font, colours or box must be made
        // here too.
        const auto width = (int) std::ceil (KestrineDesign::getTextWidth (font, c.text)) + 16;
        const auto expected = WidgetPainting::paintImage ({ 160, 100 }, kBackdrop, [&] (juce::Graphics& g) {
            g.fillAll (kBackground);
            g.setColour (juce::Colour (0xEE000000));
            g.fillRoundedRectangle (4.0f, 4.0f, (float) width, 18.0f, 4.0f);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (c.text, 4, 4, width, 18, juce::Justification::centred, true);
        });

        // Only the top 40 rows are compared, because the expected image has no bars, and those
        // begin at row 90.
        const juce::Rectangle<int> labelBand { 0, 0, 160, 40 };
        EXPECT_TRUE (WidgetPainting::sameImages (paint().getClippedImage (labelBand),
                                                 expected.getClippedImage (labelBand)));
        // The cases share one voice, so the gate is put back before the next one.
        voice.gatePattern[(size_t) c.step] = true;
    }
}

TEST_F (MiniVoiceVisualizerTest, RepaintsOnlyWhenTheHoveredStepOrThePlayheadMoves)
{
    RepaintProbe probe (display);

    // Columns are 10 px wide: 1 and 8 both fall on step 0, and 12 on step 1.
    hover (1.0f);
    EXPECT_EQ (probe.getCount(), 1);
    hover (8.0f); // same column
    EXPECT_EQ (probe.getCount(), 1);
    hover (12.0f);
    EXPECT_EQ (probe.getCount(), 2);

    display.mouseExit (mouseAt (display, { 200.0f, 50.0f }));
    EXPECT_EQ (probe.getCount(), 3);
    // The first exit cleared the hovered step, so a second one has nothing left to change.
    display.mouseExit (mouseAt (display, { 200.0f, 50.0f }));
    EXPECT_EQ (probe.getCount(), 3);

    // The display has no earlier playhead to compare with, so its first refresh repaints although
    // the voice has not changed.
    display.refresh(); // first look at the playhead
    EXPECT_EQ (probe.getCount(), 4);
    display.refresh();
    EXPECT_EQ (probe.getCount(), 4);
    voice.currentStep = 3;
    display.refresh();
    EXPECT_EQ (probe.getCount(), 5);
}

TEST_F (MiniVoiceVisualizerTest, APlayheadStepRepaintsOnlyTheBarsWhoseFadeChanged)
{
    // 10 px columns, bars 2 ... 8 of each: a step from 5 to 6 changes the fade of bars 3 ... 8
    // only, each 10 px high at the bottom (every note is the loop's lowest), and a pixel around.
    RepaintProbe probe (display);
    voice.currentStep = 5;
    display.refresh();
    probe.reset();

    voice.currentStep = 6;
    display.refresh();
    EXPECT_EQ (probe.getCount(), 1);
    // The fade depends on the distance up to 3: bar 3 goes from distance 2 to 3 and bar 8 from 3
    // to 2, while bars 2 and 9 stay at 3 or more. Bars 3 ... 8 cover x 32 ... 87 from row 90 down;
    // one pixel more on each side gives x 31, width 58 and top 89, and the display's bottom edge
    // cuts the height to 11.
    EXPECT_EQ (probe.getArea(), juce::Rectangle<int> (31, 89, 58, 11));

    // A rest's mark does not follow the playhead: with rests at 7 and 8, the same step repaints
    // bars 3 ... 6 only.
    voice.currentStep = 5;
    voice.gatePattern[7] = false;
    voice.gatePattern[8] = false;
    // Takes in the new rests and the playhead's return, so that the probe below counts the step to
    // 6 alone.
    display.refresh();
    probe.reset();
    voice.currentStep = 6;
    display.refresh();
    EXPECT_EQ (probe.getCount(), 1);
    // Bar 6 ends at x 67, so with the extra pixels the area runs from 31 up to 69, a width of 38.
    EXPECT_EQ (probe.getArea(), juce::Rectangle<int> (31, 89, 38, 11));
    voice.gatePattern[7] = true;
    voice.gatePattern[8] = true;
    display.refresh();

    // A step that evolved its note within the span: its bar alone, where it was and where it is.
    probe.reset();
    voice.sequence[12] = 61;
    voice.sequence[0] = 62; // the span grows: every bar moves
    display.refresh();
    // A new span changes the scale for the whole loop, so the full display is repainted and not
    // single bars.
    EXPECT_EQ (probe.getArea(), display.getLocalBounds());
    probe.reset();
    voice.sequence[12] = 60;
    display.refresh();
    EXPECT_EQ (probe.getCount(), 1);
    // Step 0's 62 keeps the span at 60 ... 62, so 61 stood at 0.5 * 80 + 10 = 50 px and 60 stands
    // at 10 px. The area joins the old and new bar, rows 50 to the bottom, with a pixel around.
    EXPECT_EQ (probe.getArea(), juce::Rectangle<int> (121, 49, 8, 51)) << "from half height down to 10 px";

    // Nothing changed: nothing repainted.
    probe.reset();
    display.refresh();
    EXPECT_EQ (probe.getCount(), 0);
}

TEST_F (MiniVoiceVisualizerTest, WithoutAVoiceOnlyTheBackgroundIsDrawn)
{
    // The display must accept having no voice: painting then skips the bars, marks and playhead,
    // which would all have to read one.
    display.setVoice (nullptr);
    const auto background = WidgetPainting::paintImage ({ 160, 100 }, kBackdrop,
                                                        [] (juce::Graphics& g) { g.fillAll (kBackground); });
    EXPECT_TRUE (WidgetPainting::sameImages (paint(), background));
}

TEST_F (MiniVoiceVisualizerTest, OnAKnownBackdropTheOpaqueDisplayPaintsWhatTheTranslucentOneDid)
{
    // Rests, a playhead with its fading neighbours, a hovered step with its label: every layer.
    voice.currentStep = 6;
    voice.sequence[3] = 67;
    voice.sequence[9] = 55;
    voice.gatePattern[4] = false;
    // x 95 lies on step 9, so the hovered step is one of those whose note differs from the rest.
    hover (95.0f);

    // Two different faces show that the opaque display blends with the backdrop it was given and
    // not with one fixed colour.
    for (const auto face : { KestrineDesign::Palette::panel, juce::Colour (0xFF506070) })
    {
        SCOPED_TRACE (face.toDisplayString (true));
        MiniVoiceVisualizer opaque;
        opaque.setSize (display.getWidth(), display.getHeight());
        opaque.setVoice (&voice);
        opaque.setVoiceColour (kBarColour);
        // Setting a backdrop is what makes the display opaque; the fixture's display has none and
        // stays translucent.
        opaque.setBackdrop (face);
        opaque.mouseMove (mouseAt (opaque, { 95.0f, 50.0f }));

        EXPECT_TRUE (opaque.isOpaque());
        EXPECT_FALSE (display.isOpaque());
        // The opaque display is painted over red, so a pixel it failed to cover would show up as a
        // difference.
        EXPECT_TRUE (WidgetPainting::sameImages (WidgetPainting::paintComponent (opaque, juce::Colours::red),
                                                 WidgetPainting::paintComponent (display, face)));
    }
}

TEST_F (MiniVoiceVisualizerTest, ALaneThatIsOnIsAThinLineUnderTheBarsAtItsValues)
{
    const auto background = composite (kBackdrop, { kBackground });
    // The first row of the space that a lane takes from the bars: the strip's height and the gap
    // above it, counted from the bottom.
    const auto stripTop = 100 - MiniVoiceVisualizer::kLaneStripHeight - MiniVoiceVisualizer::kLaneStripGap;
    EXPECT_FALSE (near (paint().getPixelAt (5, 95), background, 0)); // without lanes the bars reach the bottom

    auto& lane = voice.ccLanes[0];
    lane.enabled = true;
    // Finds the lane's line in the middle of step 4's column. It returns 100 when there is no
    // line, which the last check of the test rejects.
    auto inkTop = [&]
    {
        const auto image = paint();
        for (int y = stripTop; y < 100; ++y)
            if (near (image.getPixelAt (45, y), kBarColour, 40))
                return y;
        return 100;
    };

    // The highest and lowest controller values in turn, so the line has to appear near the top of
    // the strip and then near its bottom.
    for (auto& v : lane.values)
        v = 127;
    const int high = inkTop();
    for (auto& v : lane.values)
        v = 0;
    const int low = inkTop();

    // By now the line is at the bottom of the strip, so ink in this row could only come from a bar
    // reaching too far down.
    EXPECT_TRUE (near (paint().getPixelAt (5, stripTop), background, 0)); // the bars stop above the strip
    EXPECT_GE (high, stripTop);
    EXPECT_LE (high, stripTop + 6);
    EXPECT_GE (low, 100 - 5);
    EXPECT_LT (low, 100);
}
