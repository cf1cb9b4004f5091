#pragma once

#include "app/MainWindow.h"
#include "ui/widgets/MessageBoxLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object: creates the main window at start-up and destroys it at shutdown. */
class VorrinMIDIApplication final : public juce::JUCEApplication
{
public:
    VorrinMIDIApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    // Every component's look, message boxes' included; it outlives the window.
    KestrineDesign::MessageBoxLook look;
    std::unique_ptr<MainWindow> mainWindow;
};
