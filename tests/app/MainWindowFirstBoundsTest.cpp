// The first window fits the display's user area, centred; the screen's own size where it fits.
#include "app/MainWindow.h"

#include <gtest/gtest.h>

TEST (MainWindowFirstBounds, FitsTheUserAreaCentredAndKeepsTheMinimum)
{
    using Bounds = juce::Rectangle<int>;
    const struct
    {
        Bounds userArea;
        int width, height;
        Bounds expected;
    } cases[] = {
        { { 0, 0, 2560, 1600 }, 1700, 700, { 430, 450, 1700, 700 } }, // room to spare: its own size
        { { 0, 0, 1600, 900 }, 1700, 700, { 0, 100, 1600, 700 } }, // narrower: the area's width
        { { 0, 27, 1600, 873 }, 1700, 736, { 0, 95, 1600, 736 } }, // below a panel, with the banner
        { { 1920, 0, 1366, 740 }, 1700, 700, { 1920, 20, 1366, 700 } }, // a second display
        { { 0, 0, 1280, 600 }, 1700, 736, { 0, 0, 1280, 600 } }, // lower than the screen wants
        { { 0, 0, 1024, 300 }, 1700, 700, { 0, 0, 1200, 400 } }, // smaller than the minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::firstBounds (c.userArea, c.width, c.height), c.expected) << c.userArea.toString();
}
