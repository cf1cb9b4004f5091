#include "ui/main/NativeDialogs.h"

namespace
{
/** The browser inside JUCE's file dialog (it sits in the dialog's content component), or null. */
juce::FileBrowserComponent* browserIn (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
            return browser;
        if (auto* inner = browserIn (*child))
            return inner;
    }
    return nullptr;
}

/** The name field of JUCE's own file browser (the browser's one text editor), or null. */
juce::TextEditor* nameFieldOf (juce::FileChooserDialogBox& box)
{
    if (auto* browser = browserIn (box))
        for (auto* child : browser->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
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

/** Keeps the keys on the browser's name field while the browser is open. When the system focuses
    the browser's window (which happens after it is shown, at a time of the X server's choosing),
    JUCE hands the focus to the dialog box itself, away from every control; this passes it on to
    the name field instead, and a key that reached the dialog box before that goes on to the field.
    A click on another control moves the focus there as usual.
    Message thread only. It ends when the dialog answers or is deleted, whichever comes first. */
class NameFieldFocus final : private juce::FocusChangeListener,
                             private juce::ComponentListener,
                             private juce::KeyListener
{
public:
    static void keepOn (juce::FileChooserDialogBox& box, juce::TextEditor& field)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        current().reset (new NameFieldFocus (box, field));
        focusNameField (field);
    }

    static void end()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        current().reset();
    }

    ~NameFieldFocus() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        if (box != nullptr)
        {
            box->removeComponentListener (this);
            box->removeKeyListener (this);
        }
    }

private:
    NameFieldFocus (juce::FileChooserDialogBox& b, juce::TextEditor& f) : box (&b), field (&f)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        b.addComponentListener (this);
        b.addKeyListener (this);
    }

    static std::unique_ptr<NameFieldFocus>& current()
    {
        static std::unique_ptr<NameFieldFocus> instance;
        return instance;
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr && focused == box.getComponent() && field != nullptr)
            focusNameField (*field);
    }

    // The focus listener hears of the focus change only asynchronously: a key typed meanwhile
    // arrives at the dialog box itself.
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (field == nullptr || juce::Component::getCurrentlyFocusedComponent() != box.getComponent())
            return false;

        focusNameField (*field);
        return field->keyPressed (key);
    }

    void componentBeingDeleted (juce::Component&) override
    {
        box->removeComponentListener (this);
        box->removeKeyListener (this);
        box = nullptr;
        juce::MessageManager::callAsync ([] { end(); }); // not from inside the box's own deletion
    }

    juce::Component::SafePointer<juce::FileChooserDialogBox> box;
    juce::Component::SafePointer<juce::TextEditor> field;
};
} // namespace

void NativeDialogs::chooseFile (juce::FileChooser& chooser, const FileRequest& request, FileChosen onChosen)
{
    // No overwrite warning: choosing an existing file replaces it, as the save command promises.
    const int flags = (request.saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;

    chooser.launchAsync (flags,
                         [done = std::move (onChosen)] (const juce::FileChooser& fc)
                         {
                             NameFieldFocus::end();
                             done (fc.getResult());
                         });

    // JUCE's own browser (shown when the desktop has neither zenity nor kdialog) opens with the keys
    // on the dialog rather than its name field, so a name typed right after Ctrl+S went nowhere.
    if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        if (auto* field = nameFieldOf (*box))
            NameFieldFocus::keepOn (*box, *field);
}

void NativeDialogs::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message)
{
    juce::AlertWindow::showAsync (
        juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withButton ("OK"),
        nullptr);
}

void NativeDialogs::showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target,
                               juce::Rectangle<int> fitIn)
{
    // A box of its own on the desktop fits itself to the whole display; keep it in the window.
    juce::CallOutBox::launchAsynchronously (std::move (panel), target, nullptr).updatePosition (target, fitIn);
}

NativeDialogs& NativeDialogs::get()
{
    static NativeDialogs dialogs;
    return dialogs;
}
