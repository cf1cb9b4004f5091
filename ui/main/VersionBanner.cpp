/*
 * Draws the update strip from the checker's live status and version, and opens the update's
 * address when its button is clicked. Nothing about the update is kept here: painting, layout and
 * the message each ask the checker again. A change arrives through updateStatusChanged, which sets
 * the strip's visibility and repaints, while the button is shown or hidden in resized.
 */
#include "ui/main/VersionBanner.h"

#include "ui/widgets/Fonts.h"

namespace
{
constexpr int kTextInset = 12;
constexpr int kButtonReserve = 170;
constexpr int kButtonWidth = 160;
constexpr int kButtonInsetX = 8;
constexpr int kButtonInsetY = 6;
constexpr float kFontHeight = 13.0f;
constexpr float kLineDarkening = 0.35f;
} // namespace

VersionBanner::VersionBanner (VersionChecker& checkerToUse, AddressOpener opener)
    : checker (checkerToUse), openAddress (std::move (opener))
{
    checker.addListener (this);

    downloadButton.setButtonText ("Download Update");
    downloadButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x33FFFFFF));
    downloadButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    downloadButton.onClick = [this] { downloadUpdate(); };
    addAndMakeVisible (downloadButton);

    // Takes the status as it stands, so an update found before the banner existed shows at once.
    updateStatusChanged (checker.getStatus());
}

VersionBanner::~VersionBanner()
{
    checker.removeListener (this);
}

juce::String VersionBanner::getMessageText() const
{
    switch (getStatus())
    {
        case UpdateStatus::required:
            return "Update required - Zendrel " + checker.getLatestVersion()
                   + " is now available and this version is no longer supported.";
        case UpdateStatus::available:
            return "Zendrel " + checker.getLatestVersion() + " is available.";
        case UpdateStatus::none:
            break;
    }

    return {};
}

void VersionBanner::paint (juce::Graphics& g)
{
    const auto status = getStatus();

    if (status == UpdateStatus::none)
        return;

    const auto background = juce::Colour (status == UpdateStatus::required ? kRequiredColour : kAvailableColour);
    g.fillAll (background);

    g.setColour (background.darker (kLineDarkening));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    g.setColour (juce::Colours::white);
    g.setFont (KestrineDesign::makeFont (kFontHeight));

    // At 400 pixels wide the text gets 400 - 24 - 170 = 206 and ends at 218, clear of the button,
    // which starts at 232. At 194 or less the width is 0.
    const auto textWidth = juce::jmax (0, getWidth() - 2 * kTextInset - kButtonReserve);
    g.drawText (getMessageText(), kTextInset, 0, textWidth, getHeight(), juce::Justification::centredLeft, true);
}

void VersionBanner::resized()
{
    if (getStatus() == UpdateStatus::none)
    {
        downloadButton.setVisible (false);
        return;
    }

    downloadButton.setVisible (true);

    // The button keeps to the right edge and shrinks with the strip: 400 wide gives room 384 and x
    // = 8 + 384 - 160 = 232, while 100 wide gives a button of 84 at x = 8.
    const auto room = juce::jmax (0, getWidth() - 2 * kButtonInsetX);
    const auto width = juce::jmin (kButtonWidth, room);
    downloadButton.setBounds (kButtonInsetX + room - width, kButtonInsetY, width,
                              juce::jmax (0, getHeight() - 2 * kButtonInsetY));
}

void VersionBanner::updateStatusChanged (int newStatus)
{
    setVisible (newStatus != (int) UpdateStatus::none);
    repaint();
}

void VersionBanner::downloadUpdate()
{
    // The address comes from the network: only a plain web address reaches the opener.
    const auto address = checker.getUpdateUrl();

    if (isOpenableWebAddress (address) && openAddress != nullptr)
        openAddress (address);
}
