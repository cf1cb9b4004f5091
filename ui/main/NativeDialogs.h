#pragma once

#include "ui/main/ScreenDialogs.h"

/** The system's own file dialog (through juce::FileChooser) and JUCE's asynchronous message boxes.
    Holds no state. Message thread only. */
class NativeDialogs final : public ScreenDialogs
{
public:
    void chooseFile (juce::FileChooser& chooser, const FileRequest& request, FileChosen onChosen) override;
    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                         const juce::String& message) override;
    void showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target,
                    juce::Rectangle<int> fitIn) override;

    /** The one instance the program uses. */
    static NativeDialogs& get();
};
