// Paints every KestrineDesign widget and the step display in each of its states, side by side,
// into one PNG, so that a developer can look at them all at once without starting the program.
//   zendrel_gallery OUTPUT.png

#include "engine/VoiceParameters.h"
#include "tests/ui/widgets/SyntheticMouse.h"
#include "tools/SheetOutput.h"
#include "ui/voices/MiniVoiceVisualizer.h"
#include "ui/widgets/CompactMenu.h"
#include "ui/widgets/FlatButton.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/MuteButton.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/ScaleControl.h"
#include "ui/widgets/SoloButton.h"
#include "ui/widgets/TrashButton.h"
#include "ui/widgets/ValueDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

using namespace KestrineDesign;
using SyntheticMouse::mouseAt;

namespace
{
// Cells do not wrap, so a row has to fit this width. Two step displays side by side end at 16 +
// 150 + 468 + 18 + 468 = 1120.
constexpr int kImageWidth = 1200;
constexpr int kMargin = 16;
constexpr int kTitleWidth = 150;
constexpr int kCellGap = 18;
constexpr int kCaptionHeight = 16;
constexpr int kRowGap = 22;

/** One widget in one state, with the caption written above it. */
struct Cell
{
    juce::String caption;
    std::unique_ptr<juce::Component> widget;
};

// One line of the sheet. Its cells own their widgets, so a Row can be moved but not copied.
struct Row
{
    juce::String title;
    std::vector<Cell> cells;
};

// Takes over a widget of a concrete type as a plain Component, so that the builders below can
// finish setting it up through its own type first.
template <typename ComponentType>
Cell cell (const juce::String& caption, std::unique_ptr<ComponentType> widget)
{
    return { caption, std::move (widget) };
}

// Poses a button by hand, since there is no window or pointer to do it. The toggle is set without
// a notification, so that posing does not count as a click. The button is handed back in its own
// type, ready for cell().
template <typename ButtonType>
std::unique_ptr<ButtonType> button (std::unique_ptr<ButtonType> b, int w, int h, bool on,
                                    juce::Button::ButtonState state)
{
    b->setSize (w, h);
    b->setToggleState (on, juce::dontSendNotification);
    b->setState (state);
    return b;
}

// Every button is shown at rest, under the pointer and pressed.
const std::pair<const char*, juce::Button::ButtonState> kButtonStates[] = {
    { "normal", juce::Button::buttonNormal },
    { "hover", juce::Button::buttonOver },
    { "pressed", juce::Button::buttonDown },
};

// Seven cells: green "Play" and plain "Stop" in the three states, then a text too long for the
// button.
Row flatButtons()
{
    Row row { "FlatButton", {} };
    const auto add =
        [&row] (const juce::String& caption, const juce::String& text, bool green, juce::Button::ButtonState state)
    {
        auto b = std::make_unique<FlatButton> (text);
        // The plain buttons are left with the colour that FlatButton gives itself.
        if (green)
            b->setColour (juce::TextButton::buttonColourId, Palette::accentGreen);
        row.cells.push_back (cell (caption, button (std::move (b), 80, 30, false, state)));
    };
    for (const bool green : { true, false })
        for (const auto& [caption, state] : kButtonStates)
            add (caption, green ? "Play" : "Stop", green, state);
    add ("too long", "Load a configuration", false, juce::Button::buttonNormal);
    return row;
}

// Six cells, off and on in the three states, for a button type that can be built without
// arguments.
template <typename ButtonType>
Row toggleButtons (const juce::String& title)
{
    Row row { title, {} };
    for (const bool on : { false, true })
        for (const auto& [caption, state] : kButtonStates)
            row.cells.push_back (cell (juce::String (on ? "on " : "off ") + caption,
                                       button (std::make_unique<ButtonType>(), 30, 24, on, state))); // the row's size
    return row;
}

// The three states at 22 px, then one at twice the side, to show how the drawing scales.
Row trashButtons()
{
    Row row { "TrashButton", {} };
    for (const auto& [caption, state] : kButtonStates)
        row.cells.push_back (cell (caption, button (std::make_unique<TrashButton>(), 22, 22, false, state)));
    row.cells.push_back (
        cell ("44 x 44", button (std::make_unique<TrashButton>(), 44, 44, false, juce::Button::buttonNormal)));
    return row;
}

Row compactMenus()
{
    Row row { "CompactMenu", {} };
    const auto add = [&row] (const juce::String& caption, const juce::StringArray& items, int selectedId)
    {
        auto menu = std::make_unique<CompactMenu>();
        // Ids count up from 1 in list order, so the selected id 4 below is "1/8". Id 0 stands for
        // no selection, which shows the menu's empty state.
        menu->addItemList (items, 1);
        menu->setSelectedId (selectedId, juce::dontSendNotification);
        menu->setSize (120, 24);
        row.cells.push_back (cell (caption, std::move (menu)));
    };
    add ("division", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 4);
    add ("scale", { "Major", "Minor", "Dorian" }, 1);
    add ("nothing chosen", { "No Device" }, 0);
    add ("long item", { "A very long output device name" }, 1);
    return row;
}

// The first three cells keep the width and lengthen the number, so that the text's fit is what
// changes; the last puts six digits into half the width.
Row valueDisplays()
{
    Row row { "ValueDisplay", {} };
    const auto add = [&row] (const juce::String& caption, int width, int value)
    {
        auto display = std::make_unique<ValueDisplay>();
        display->setSize (width, 34);
        display->setCaption ("BPM");
        display->setIntegerValue (value);
        row.cells.push_back (cell (caption, std::move (display)));
    };
    add ("120", 80, 120);
    add ("300", 80, 300);
    add ("shrunk", 80, 12345);
    add ("at 16 px, cut", 40, 123456);
    return row;
}

// Shows the control at several values, some of them posed as if under the mouse. `pose` may be
// null, which leaves the control at rest.
Row scaleControls()
{
    Row row { "ScaleControl", {} };
    const auto add =
        [&row] (const juce::String& caption, float value, int colour, const std::function<void (ScaleControl&)>& pose)
    {
        auto control = std::make_unique<ScaleControl>();
        control->setSize (60, 60); // the voice row's size
        control->setVisible (true);
        control->setFillColour (Palette::getVoiceColour (colour));
        control->setValue (value, false);
        // The pose comes last, because its mouse positions refer to the control's final 60 x 60
        // area.
        if (pose != nullptr)
            pose (*control);
        row.cells.push_back (cell (caption, std::move (control)));
    };
    add ("empty", 0.0f, 0, nullptr);
    add ("0.25", 0.25f, 1, nullptr);
    add ("0.5 hover", 0.5f, 2, [] (ScaleControl& c) { c.mouseEnter (mouseAt (c, { 30.0f, 40.0f })); });
    add ("dragging", 0.75f, 3,
         [] (ScaleControl& c)
         {
             // The pointer enters and presses but does not release, so the control is still held
             // when the sheet is painted.
             c.mouseEnter (mouseAt (c, { 30.0f, 40.0f }));
             c.mouseDown (mouseAt (c, { 30.0f, 15.0f }, juce::ModifierKeys::leftButtonModifier, { 30.0f, 15.0f }));
         });
    add ("full", 1.0f, 4, nullptr);
    add ("0.999", 0.999f, 5, nullptr);
    add ("velocity", 100.0f / 127.0f, 6,
         [] (ScaleControl& c)
         {
             // Turns 0..1 into 1..127: 100 / 127 gives 126 * 0.787 = 99.2, cut to 99, plus 1 is
             // 100. updateText is then called so that the text comes from this formatter rather
             // than the one before.
             c.textFormatter = [] (float v) { return juce::String (1 + (int) (126.0f * v)); };
             c.updateText();
         });
    return row;
}

/** Makes `voice` a sample: a fixed-seed pattern with some rests, the playhead on step 5. */
void makeSampleVoice (VoiceParameters& voice)
{
    RandomSource random (7);
    voice.gateProbability = 0.8f;
    voice.regenerate (random);
    voice.sequenceLength = 16;
    // Counts from 0, so the caption in stepDisplays calls this step 6.
    voice.currentStep = 5;
    // Forced after regenerate, which fills the pattern, so that the "hover on a rest" cell has its
    // rest whatever the seed produced.
    voice.gatePattern[11] = false;
}

/** Two rows of step displays at the voice row's size (468 x 110, 29.25 px per step of 16). */
std::vector<Row> stepDisplays (VoiceParameters& voice)
{
    // Two rows, because four displays of 468 px do not fit the width. The second has no title and
    // reads as a continuation of the first.
    std::vector<Row> rows (2);
    rows[0].title = "MiniVoiceVisualizer";
    const auto add =
        [&rows] (size_t rowIndex, const juce::String& caption, VoiceParameters* v, int colour, float hoverStep)
    {
        auto display = std::make_unique<MiniVoiceVisualizer>();
        display->setSize (468, 110);
        display->setVoice (v);
        display->setVoiceColour (Palette::getVoiceColour (colour));
        // `hoverStep` counts from 0 and a negative value means no pointer. Half a step is added to
        // aim at the middle: step 9 gives 9.5 * 29.25 = 277.9 px, the tenth step in the caption.
        if (hoverStep >= 0.0f)
            display->mouseMove (mouseAt (*display, { (hoverStep + 0.5f) * 468.0f / 16.0f, 50.0f }));
        rows[rowIndex].cells.push_back (cell (caption, std::move (display)));
    };
    add (0, "playhead on step 6 of 16", &voice, 0, -1.0f);
    add (0, "hover on step 10", &voice, 1, 9.0f);
    add (1, "hover on a rest (step 12)", &voice, 2, 11.0f);
    add (1, "no voice", nullptr, 0, -1.0f);
    return rows;
}

// The caption plus the tallest widget. paintGallery uses it both to size the image and to move
// down it, so the two cannot drift apart.
int rowHeight (const Row& row)
{
    auto h = 0;
    for (const auto& c : row.cells)
        h = juce::jmax (h, c.widget->getHeight());
    return kCaptionHeight + h;
}

// Measures the rows first, since an image's size is fixed when it is created, then paints them in
// the same order. A row of 30 px buttons takes 16 + 30 + 22 = 68 px.
juce::Image paintGallery (const std::vector<Row>& rows)
{
    auto height = kMargin;
    for (const auto& row : rows)
        height += rowHeight (row) + kRowGap;

    juce::Image image (juce::Image::ARGB, kImageWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);

    auto y = kMargin;
    for (const auto& row : rows)
    {
        g.setColour (Palette::textPrimary);
        g.setFont (makeFont (13.0f, true));
        // Starts below the caption strip, level with the tops of the widgets.
        g.drawText (row.title, kMargin, y + kCaptionHeight, kTitleWidth, 20, juce::Justification::centredLeft, true);

        auto x = kMargin + kTitleWidth;
        for (const auto& c : row.cells)
        {
            // The wider of widget and caption, so that a long caption over a 22 px button does not
            // run into its neighbour.
            const auto cellWidth =
                juce::jmax (c.widget->getWidth(), (int) getTextWidth (makeFont (11.0f), c.caption) + 2);
            g.setColour (Palette::textSecondary);
            g.setFont (makeFont (11.0f));
            g.drawText (c.caption, x, y, cellWidth, kCaptionHeight - 2, juce::Justification::centredLeft, false);

            // Restores the origin and the clip when the cell is done; the next caption is placed
            // in image coordinates again.
            juce::Graphics::ScopedSaveState state (g);
            // The origin moves before the clip is cut, because the widget's local bounds start at
            // its own corner.
            g.setOrigin ({ x, y + kCaptionHeight });
            g.reduceClipRegion (c.widget->getLocalBounds()); // as a window would: paint may fill its clip
            c.widget->paintEntireComponent (g, false);
            x += cellWidth + kCellGap;
        }
        y += rowHeight (row) + kRowGap;
    }
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zendrel_gallery OUTPUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Declared before `rows`, so that it outlives the step displays that were given its address.
    VoiceParameters voice;
    makeSampleVoice (voice);

    std::vector<Row> rows;
    rows.push_back (flatButtons());
    rows.push_back (toggleButtons<MuteButton> ("MuteButton"));
    rows.push_back (toggleButtons<SoloButton> ("SoloButton"));
    rows.push_back (trashButtons());
    rows.push_back (compactMenus());
    rows.push_back (valueDisplays());
    rows.push_back (scaleControls());
    // The rows are moved out, because their widgets have a single owner.
    for (auto& row : stepDisplays (voice))
        rows.push_back (std::move (row));

    return writeSheet (paintGallery (rows), argv[1]);
}
