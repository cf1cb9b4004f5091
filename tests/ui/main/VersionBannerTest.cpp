/*
 * Checks the banner that announces a newer release: its colours, wording, layout, reaction to
 * later checks, and which addresses its button opens. The tests serve a release document, let a
 * checker finish reading it, and build a banner on that checker, so the banner must take up a
 * result that is already there. Painting is tested on an offscreen image, without a window. A
 * later check needs its document served before it is started and has to be waited for before the
 * banner is looked at.
 */
#include "tests/update/ReleaseServerTest.h"
#include "ui/main/VersionBanner.h"

namespace
{
// Paints the banner with its children, so the button is in the picture too. The image starts out
// transparent, so a pixel nobody painted reads as 0x00000000, which the up-to-date case relies on.
// The banner needs its bounds first, as they set the image's size.
juce::Image paintBanner (VersionBanner& banner)
{
    juce::Image image (juce::Image::ARGB, banner.getWidth(), banner.getHeight(), true);
    juce::Graphics g (image);
    banner.paintEntireComponent (g, true);
    return image;
}

/** Whether any pixel of `area` differs from `colour`. */
bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // An empty or reversed span never enters the loops and counts as having no ink; the narrow
    // cases of the text test depend on this.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return true;

    return false;
}

// Finds the button by position, so it has to stay the banner's first child.
juce::TextButton& downloadButtonOf (VersionBanner& banner)
{
    auto* button = dynamic_cast<juce::TextButton*> (banner.getChildComponent (0));
    EXPECT_NE (button, nullptr);
    return *button;
}

// For the tests that do not follow a download, so that none of them can open a browser.
const VersionBanner::AddressOpener kOpenNothing = [] (const juce::String&) {};
} // namespace

class VersionBannerTest : public ReleaseServerTest
{
};

TEST_F (VersionBannerTest, PaintsTheColoursOfEachStatus)
{
    struct Case
    {
        const char* body;
        bool visible;
        juce::uint32 background;
        juce::uint32 bottomLine;
    };

    // The bottom line is the background with each channel at about three quarters: 112 becomes 82
    // in the first row, 184 becomes 136 in the second.
    const Case cases[] = {
        { kAvailableDocument, true, 0xFF1A7070, 0xFF135252 },
        { kRequiredDocument, true, 0xFFB8860B, 0xFF886308 },
        { kUpToDateDocument, false, 0x00000000, 0x00000000 }, // nothing painted
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        auto checker = makeCheckedChecker (c.body);
        VersionBanner banner (*checker, kOpenNothing);
        banner.setBounds (0, 0, 1700, VersionBanner::kHeight);

        EXPECT_EQ (banner.isVisible(), c.visible);
        EXPECT_EQ (downloadButtonOf (banner).isVisible(), c.visible);

        const auto image = paintBanner (banner);

        // All of these points lie clear of the text (x from 12 to 1518) and of the button (1532 to
        // 1692). Row 34 is the last one above the bottom line, which is row 35.
        const std::pair<int, int> backgroundPoints[] = { { 0, 0 }, { 5, 17 }, { 1699, 0 }, { 1699, 34 }, { 1520, 17 } };

        for (auto [x, y] : backgroundPoints)
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), c.background) << x << ", " << y;

        for (auto x : { 0, 850, 1699 })
            EXPECT_EQ (image.getPixelAt (x, 35).getARGB(), c.bottomLine) << x;
    }
}

TEST_F (VersionBannerTest, NamesTheLatestVersion)
{
    struct Case
    {
        const char* body;
        const char* text;
    };

    const Case cases[] = {
        { kAvailableDocument, "Zendrel 1.2 is available." },
        { kRequiredDocument,
          "Update required - Zendrel 2.0.0 is now available and this version is no longer supported." },
        { kUpToDateDocument, "" },
    };

    for (const auto& c : cases)
    {
        auto checker = makeCheckedChecker (c.body);
        VersionBanner banner (*checker, kOpenNothing);
        EXPECT_EQ (banner.getMessageText(), c.text);
    }
}

TEST_F (VersionBannerTest, TextStaysInsideItsArea)
{
    // The long "required" notice: 12 px in from the left, and 12 + 170 px clear of the right edge.
    struct Case
    {
        int width;
        int textEnd;
        int buttonX;
        bool textFillsArea;
    };

    // The text ends at the width less 182 but never before 12: 1700 gives 1518, 194 gives 12, and
    // 176 would give -6 and stays at 12. The button starts at the width less 168 but never before
    // 8.
    const Case cases[] = {
        { 1700, 1518, 1532, false },
        { 400, 218, 232, true }, // shortened with an ellipsis
        { 194, 12, 26, false },  // no room for text
        { 176, 12, 8, false },
    };

    auto checker = makeCheckedChecker (kRequiredDocument);
    const auto background = juce::Colour (VersionBanner::kRequiredColour);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        VersionBanner banner (*checker, kOpenNothing);
        banner.setBounds (0, 0, c.width, VersionBanner::kHeight);
        const auto image = paintBanner (banner);
        const auto rows = juce::Range<int> (0, VersionBanner::kHeight - 1); // above the bottom line

        auto columns = [&] (int from, int to)
        { return juce::Rectangle<int>::leftTopRightBottom (from, rows.getStart(), to, rows.getEnd()); };

        // At a width of 176 the button starts at 8, inside the 12 px margin, so only the columns
        // before it can be expected to be empty.
        EXPECT_FALSE (hasInk (image, columns (0, juce::jmin (12, c.buttonX)), background));
        // The gap between text and button, 14 px at a width of 1700. At 176 the span runs from 12
        // back to 8 and nothing is examined.
        EXPECT_FALSE (hasInk (image, columns (c.textEnd, c.buttonX), background));
        EXPECT_EQ (hasInk (image, columns (12, c.textEnd), background), c.textEnd > 12);

        if (c.textFillsArea)
        {
            // Shortened text must still use its room: some of it has to reach the last 30 px of
            // the area.
            EXPECT_TRUE (hasInk (image, columns (c.textEnd - 30, c.textEnd), background));
        }
    }
}

TEST_F (VersionBannerTest, ButtonTakesTheRightEndOfTheBanner)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button;
    };

    // The height is the banner's less 12 and the width at most 160. At 10 x 8 both differences are
    // negative, and the size stops at zero.
    const Case cases[] = {
        { 1700, 36, { 1532, 6, 160, 24 } },
        { 194, 36, { 26, 6, 160, 24 } },
        { 176, 36, { 8, 6, 160, 24 } },
        { 100, 36, { 8, 6, 84, 24 } }, // narrower than the button: the banner less 16
        { 10, 8, { 8, 6, 0, 0 } },
    };

    auto checker = makeCheckedChecker (kAvailableDocument);
    VersionBanner banner (*checker, kOpenNothing);
    auto& button = downloadButtonOf (banner);
    EXPECT_EQ (button.getButtonText(), "Download Update");

    // One banner is resized through all the cases, so each row also checks that the layout follows
    // a change of size.
    for (const auto& c : cases)
    {
        banner.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (button.getBounds(), c.button) << c.width << " x " << c.height;
        EXPECT_TRUE (button.isVisible());
    }
}

TEST_F (VersionBannerTest, LaterUpToDateResultHidesTheBanner)
{
    RecordingListener listener;
    auto checker = makeCheckedChecker (kAvailableDocument);
    VersionBanner banner (*checker, kOpenNothing);
    // Added after the first check has finished, so the list holds only what the second check
    // reports.
    checker->addListener (&listener);
    ASSERT_TRUE (banner.isVisible());

    serve (kUpToDateDocument);
    startNextCheck (*checker);
    waitForCheck (*checker);

    EXPECT_FALSE (banner.isVisible());
    EXPECT_EQ (listener.statuses, std::vector<int> { (int) UpdateStatus::none });
    EXPECT_EQ (banner.getMessageText(), "");
}

TEST_F (VersionBannerTest, SameStatusTakesTheNewVersionSilently)
{
    RecordingListener listener;
    auto checker = makeCheckedChecker (kAvailableDocument);
    VersionBanner banner (*checker, kOpenNothing);
    checker->addListener (&listener);

    serve (R"({"latest_version":"1.3","min_version":"1.0","update_url":"https://zendrel.example/get/1.3"})");
    startNextCheck (*checker);
    waitForCheck (*checker);

    // The status is still "available", so listeners hear nothing; the banner's text must show 1.3
    // without a status change to prompt it.
    EXPECT_TRUE (listener.statuses.empty());
    EXPECT_EQ (checker->getUpdateUrl(), "https://zendrel.example/get/1.3");
    EXPECT_EQ (banner.getMessageText(), "Zendrel 1.3 is available.");
}

TEST_F (VersionBannerTest, DownloadOpensOnlyWebAddresses)
{
    struct Case
    {
        const char* updateUrl;
        bool opens;
    };

    const Case cases[] = {
        { "", false },
        { "https://zendrel.example/get/1.2", true },
        { "file:///usr/bin/xterm", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.updateUrl);
        auto checker = makeCheckedChecker (R"({"latest_version":"1.2","min_version":"1.0","update_url":")"
                                           + std::string (c.updateUrl) + "\"}");
        // The checker keeps the address as served, even one that must not be opened, so the
        // refusal tested below is the banner's own.
        ASSERT_EQ (checker->getUpdateUrl(), c.updateUrl);

        juce::StringArray opened;
        VersionBanner banner (*checker, [&] (const juce::String& address) { opened.add (address); });
        // Calls the handler directly, so the opener has run, or been skipped, by the next line
        // without any message loop.
        downloadButtonOf (banner).onClick();

        EXPECT_EQ (opened, c.opens ? juce::StringArray (c.updateUrl) : juce::StringArray());
    }
}
