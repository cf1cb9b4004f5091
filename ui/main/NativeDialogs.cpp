#include "ui/main/NativeDialogs.h"

namespace
{
/** The name field of JUCE's own file browser, when that is the modal dialog now; else null. */
juce::TextEditor* nameFieldOfOpenBrowser()
{
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    if (box == nullptr)
        return nullptr;

    for (auto* child : box->getChildren())
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
            for (auto* inner : browser->getChildren())
                if (auto* field = dynamic_cast<juce::TextEditor*> (inner))
                    return field;

    return nullptr;
}

void focusNameField (juce::TextEditor& field)
{
    if (field.isShowing())
    {
        field.grabKeyboardFocus();
        field.selectAll(); // a proposed name is replaced by what is typed
    }
}
} // namespace

void NativeDialogs::chooseFile (juce::FileChooser& chooser, const FileRequest& request, FileChosen onChosen)
{
    // No overwrite warning: choosing an existing file replaces it, as the save command promises.
    const int flags = (request.saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;

    chooser.launchAsync (flags, [done = std::move (onChosen)] (const juce::FileChooser& fc) { done (fc.getResult()); });

    // JUCE's own browser (shown when the desktop has neither zenity nor kdialog) opens with the keys
    // on its file list, so a name typed right after Ctrl+S went nowhere. Its window may take the
    // focus again once the system has shown it, so the field asks once more after that.
    if (auto* field = nameFieldOfOpenBrowser())
    {
        focusNameField (*field);
        juce::MessageManager::callAsync (
            [safeField = juce::Component::SafePointer<juce::TextEditor> (field)]
            {
                if (safeField != nullptr)
                    focusNameField (*safeField);
            });
    }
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
