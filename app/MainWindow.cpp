/*
 * Builds the window around a MainComponent, places it on the primary display, shows it, then gives
 * the native window its icon and caption. The content sets the initial size, which firstBounds()
 * fits to the display. Closing only asks the application to quit; the window does not delete
 * itself.
 */
#include "app/MainWindow.h"

#include "platform/WindowCaption.h"
#include "ui/widgets/AppIcon.h"

MainWindow::MainWindow (const juce::String& name, const MainComponent::Services& services)
    : juce::DocumentWindow (
        name,
        juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    // The window now owns the component. Passing true also sizes the window to it, so getWidth()
    // and getHeight() below give the content's size.
    setContentOwned (new MainComponent (services), true);
    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    // The screen's size where the display has room for it, else the display's user area.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds (firstBounds (display->userArea, getWidth(), getHeight()));
    else
        centreWithSize (getWidth(), getHeight());
    setVisible (true);

    if (auto* peer = getPeer())
    {
        juce::Image icon (juce::Image::ARGB, kIconSize, kIconSize, true);
        {
            // The inner scope ends the drawing before the image is handed over.
            juce::Graphics g (icon);
            drawAppIcon (g, 0.0f, 0.0f, (float) kIconSize);
        }
        peer->setIcon (icon);
        platform::applyDarkCaption (*peer);
    }
}

juce::Rectangle<int> MainWindow::firstBounds (juce::Rectangle<int> userArea, int width, int height)
{
    const int w = juce::jmax (kMinWidth, juce::jmin (width, userArea.getWidth()));
    const int h = juce::jmax (kMinHeight, juce::jmin (height, userArea.getHeight()));
    // A 1500 wide window in a 1920 wide area starts 210 from its left edge; in a 1000 wide area w
    // is 1200 and the offset is 0, not -100.
    const int x = userArea.getX() + juce::jmax (0, (userArea.getWidth() - w) / 2);
    const int y = userArea.getY() + juce::jmax (0, (userArea.getHeight() - h) / 2);
    return { x, y, w, h };
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

MainComponent& MainWindow::getMainComponent()
{
    // The cast is unchecked and relies on the constructor's content never being replaced by
    // another type.
    return *static_cast<MainComponent*> (getContentComponent());
}
