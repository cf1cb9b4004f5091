/*
 * Paints the buttons offscreen over a known backdrop and compares chosen pixels with the colours
 * that blending should give. paintState hands hover and press flags straight to paintButton,
 * facePoint and outlinePoint pick where to look, and composite takes the layers in painting order:
 * face first, then outline. The last test measures the extent of the bright pixels instead, to pin
 * down where the trash icon sits.
 */
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/widgets/FlatButton.h"
#include "ui/widgets/MuteButton.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/SoloButton.h"
#include "ui/widgets/TrashButton.h"

#include <gtest/gtest.h>

using namespace KestrineDesign;
using WidgetPainting::composite;
using WidgetPainting::near;

namespace
{
// Alpha 0xB2 is 178 of 255, from 0.7 * 255 = 178.5 cut to a whole number. Written out as a
// literal, it keeps the painting tests independent of Palette::getOutline, which has its own check
// below.
const juce::Colour kOutline { 0xB24A4A4A };

/** The button's own paintButton for one hover/press combination, over `backdrop`. */
template <typename ButtonType>
juce::Image paintState (ButtonType& button, bool highlighted, bool down, juce::Colour backdrop)
{
    // Passing the flags directly allows combinations such as down without highlighted, whatever
    // state the button itself is in.
    return WidgetPainting::paintImage (button.getLocalBounds(), backdrop, [&] (juce::Graphics& g) {
        button.paintButton (g, highlighted, down);
    });
}

// A point on the face away from corners, outline and text, and one on the top outline.
juce::Point<int> facePoint (const juce::Button& b) { return { 2, b.getHeight() / 2 }; }
// On a 22 x 22 button the two points are (2, 11) and (11, 0).
juce::Point<int> outlinePoint (const juce::Button& b) { return { b.getWidth() / 2, 0 }; }
} // namespace

TEST (Palette, OutlineIsDrawnAtSeventyPercent)
{
    EXPECT_EQ (Palette::getOutline().getARGB(), 0xB24A4A4Au);
    EXPECT_EQ (Palette::getVoiceColour (0).getARGB(), 0xFF7FB5B5u);
    EXPECT_EQ (Palette::getVoiceColour (15).getARGB(), 0xFFD9B4A8u);
    // 17 - 16 = 1, so this is the colour of index 1.
    EXPECT_EQ (Palette::getVoiceColour (17).getARGB(), 0xFFE8967Au); // the colours repeat after sixteen
}

TEST (FlatButton, RecolouredFaceBrightensOnHoverAndMoreWhenPressed)
{
    FlatButton play ("Play");
    play.setSize (60, 24);
    play.setColour (juce::TextButton::buttonColourId, Palette::accentGreen);

    const auto hover = Palette::accentGreen.brighter (0.1f);
    const auto pressed = Palette::accentGreen.brighter (0.2f);
    // These guard the table below: if the three shades were equal, the cases could pass without
    // telling the states apart.
    ASSERT_GT (hover.getBrightness(), Palette::accentGreen.getBrightness());
    ASSERT_GT (pressed.getBrightness(), hover.getBrightness());

    struct Case { bool highlighted, down; juce::Colour face; };
    const Case cases[] = {
        { false, false, Palette::accentGreen },
        { true, false, hover },
        { true, true, pressed },
        { false, true, pressed }, // pressing wins over hover
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "highlighted " << c.highlighted << ", down " << c.down);
        const auto image = paintState (play, c.highlighted, c.down, juce::Colours::black);
        // Tolerance 0 demands the exact face colour; the outline check below leaves room for
        // rounding in the blend.
        EXPECT_TRUE (near (image.getPixelAt (facePoint (play).x, facePoint (play).y), c.face, 0));
        // The outline is translucent, so the face shows through it and the expected pixel differs
        // from state to state.
        EXPECT_TRUE (near (image.getPixelAt (outlinePoint (play).x, outlinePoint (play).y),
                           composite (juce::Colours::black, { c.face, kOutline })));
    }
}

TEST (FlatButton, TextTakesTheColourOfTheToggleState)
{
    FlatButton button ("Save");
    button.setSize (60, 24);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::blue);

    // The thresholds accept partly covered glyph edges on the black face. The grey outline has
    // equal red and blue, about 52 each over black, so it counts as neither.
    const auto reddish = [] (juce::Colour c) { return c.getRed() > 100 && c.getBlue() < 40; };
    const auto bluish = [] (juce::Colour c) { return c.getBlue() > 100 && c.getRed() < 40; };

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = paintState (button, false, false, juce::Colours::black);
        // Both directions are checked: when on, red ink must exist and blue must not; when off,
        // the reverse.
        EXPECT_EQ (WidgetPainting::inkBounds (image, reddish).isEmpty(), ! on);
        EXPECT_EQ (WidgetPainting::inkBounds (image, bluish).isEmpty(), on);
    }
}

TEST (ToggleButtons, FacesFollowHoverAndToggleStateButNeverThePress)
{
    MuteButton mute;
    SoloButton solo;

    struct Case { LetterToggleButton* button; bool on, highlighted; juce::uint32 face, outline; };
    const Case cases[] = {
        { &mute, false, false, 0x262C2C2C, kOutline.getARGB() },
        { &mute, false, true, 0x4C2C2C2C, kOutline.getARGB() },
        { &mute, true, false, 0x99D96B6B, 0xFFD96B6B },
        { &mute, true, true, 0x99D96B6B, 0xFFD96B6B },
        { &solo, false, false, 0x262C2C2C, kOutline.getARGB() },
        { &solo, false, true, 0x4C2C2C2C, kOutline.getARGB() },
        { &solo, true, false, 0x994FD98A, 0xFF4FD98A },
        { &solo, true, true, 0x994FD98A, 0xFF4FD98A },
    };

    // A white backdrop keeps the faint faces far apart.
    const auto backdrop = juce::Colours::white;

    for (const auto& c : cases)
    {
        // The same two buttons serve several cases, so size and toggle state are set afresh for
        // each one.
        c.button->setSize (22, 22);
        c.button->setToggleState (c.on, juce::dontSendNotification);

        // Over white the idle face (alpha 0x26) comes out near 224 and the hovered one (0x4C) near
        // 192. Over black they would be about 7 and 13, close enough for a tolerant comparison to
        // confuse them.
        const auto face = composite (backdrop, { juce::Colour (c.face) });
        const auto outline = composite (backdrop, { juce::Colour (c.face), juce::Colour (c.outline) });

        // The expected colours are computed outside this loop, so pressed and unpressed must give
        // the same result.
        for (const bool down : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (c.button == &mute ? "mute" : "solo") << " on " << c.on
                                             << ", highlighted " << c.highlighted << ", down " << down);
            const auto image = paintState (*c.button, c.highlighted, down, backdrop);
            EXPECT_TRUE (near (image.getPixelAt (facePoint (*c.button).x, facePoint (*c.button).y), face));
            EXPECT_TRUE (near (image.getPixelAt (outlinePoint (*c.button).x, outlinePoint (*c.button).y), outline));
        }

        // Through the button's own state too: a press looks exactly like hovering.
        c.button->setState (juce::Button::buttonOver);
        const auto hovered = WidgetPainting::paintComponent (*c.button, backdrop);
        // JUCE reports a pressed button as being over as well, so paintButton now gets both flags
        // set. The image must still equal the hovered one.
        c.button->setState (juce::Button::buttonDown);
        EXPECT_TRUE (WidgetPainting::sameImages (WidgetPainting::paintComponent (*c.button, backdrop), hovered));
        c.button->setState (juce::Button::buttonNormal);
    }
}

TEST (TrashButton, FaceOutlineAndIconFollowHoverAndPress)
{
    TrashButton trash;
    trash.setSize (22, 22);

    // The hover face is translucent and the pressed one opaque, so only the first depends on the
    // backdrop; composite handles both.
    struct Case { bool highlighted, down; juce::uint32 face, outline, icon; };
    const Case cases[] = {
        { false, false, 0xFF2C2C2C, kOutline.getARGB(), 0xFFAAAAAA },
        { true, false, 0x4CD96B6B, 0xFFD96B6B, 0xFFD96B6B },
        { true, true, 0xFF904747, 0xFFD96B6B, 0xFFD96B6B },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "highlighted " << c.highlighted << ", down " << c.down);
        const auto backdrop = juce::Colours::black;
        const auto image = paintState (trash, c.highlighted, c.down, backdrop);
        EXPECT_TRUE (near (image.getPixelAt (2, 11), composite (backdrop, { juce::Colour (c.face) })));
        EXPECT_TRUE (near (image.getPixelAt (11, 0),
                           composite (backdrop, { juce::Colour (c.face), juce::Colour (c.outline) })));
        // The icon colour is opaque and covers this pixel fully, so neither face nor backdrop
        // enters the expected value.
        EXPECT_TRUE (near (image.getPixelAt (11, 12), juce::Colour (c.icon))); // middle of the bin's body
    }
}

TEST (TrashButton, IconSitsInTheCentredElevenPixelSquareOfATwentyTwoPixelButton)
{
    TrashButton trash;
    trash.setSize (22, 22);

    const auto area = TrashButton::getIconArea (trash.getLocalBounds());
    // (22 - 11) / 2 = 5.5 on each side.
    EXPECT_EQ (area, juce::Rectangle<float> (5.5f, 5.5f, 11.0f, 11.0f));

    const auto image = paintState (trash, false, false, juce::Colours::black);
    // Brighter than the outline could make the face: only the grey icon is that light.
    const auto ink = WidgetPainting::inkBounds (image, [] (juce::Colour c) { return c.getRed() > 0x50; });

    // Lid (6.38 ... 15.62 wide) and body (bottom at 15.4) stay inside the square; only the
    // handle, kept 1 px above the lid, reaches 0.9 px higher (its top at 4.6).
    EXPECT_EQ (ink, juce::Rectangle<int> (6, 4, 10, 12));
    // Rounding outwards to 5 and 17 allows for partly covered pixels. The top edge is left out
    // because the handle rises above the square.
    EXPECT_GE ((float) ink.getX(), std::floor (area.getX()));
    EXPECT_LE ((float) ink.getRight(), std::ceil (area.getRight()));
    EXPECT_LE ((float) ink.getBottom(), std::ceil (area.getBottom()));
}
