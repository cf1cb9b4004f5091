#include "ui/main/NativeDialogs.h"

void NativeDialogs::chooseFile (juce::FileChooser& chooser, const FileRequest& request, FileChosen onChosen)
{
    // No overwrite warning: choosing an existing file replaces it, as the save command promises.
    const int flags = (request.saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;

    chooser.launchAsync (flags, [done = std::move (onChosen)] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void NativeDialogs::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message)
{
    juce::AlertWindow::showAsync (
        juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withButton ("OK"),
        nullptr);
}

void NativeDialogs::showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target)
{
    juce::CallOutBox::launchAsynchronously (std::move (panel), target, nullptr);
}

NativeDialogs& NativeDialogs::get()
{
    static NativeDialogs dialogs;
    return dialogs;
}
