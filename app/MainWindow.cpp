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
    setContentOwned (new MainComponent (services), true);
    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    if (auto* peer = getPeer())
    {
        juce::Image icon (juce::Image::ARGB, kIconSize, kIconSize, true);
        {
            juce::Graphics g (icon);
            drawAppIcon (g, 0.0f, 0.0f, (float) kIconSize);
        }
        peer->setIcon (icon);
        platform::applyDarkCaption (*peer);
    }
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

MainComponent& MainWindow::getMainComponent()
{
    return *static_cast<MainComponent*> (getContentComponent());
}
