// JUCE's own file browser (what a desktop without zenity or kdialog gets) on a real X server: a
// name typed right after the save dialog opens must land in its name field, with keys sent
// through the server as a user's keyboard sends them.
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tests/support/XdoTool.h"
#include "ui/main/NativeDialogs.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::TextEditor* nameField (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            return field;
        if (auto* inner = nameField (*child))
            return inner;
    }
    return nullptr;
}
} // namespace

// In the suite that runs alone: it needs the display's keyboard focus.
TEST (DisplayMainScreenFileBrowser, NameTypedRightAfterSaveOpensLandsInTheNameField)
{
    WindowManagerAtoms atoms;
    ScratchFolder folder;

    // The program's window, focused, as when the user presses Ctrl+S in it.
    juce::DocumentWindow window ("Zendrel", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setSize (600, 400);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }, 10000));

    juce::FileChooser chooser ("Save Configuration", folder.folder, "*.json", false);
    bool answered = false;
    NativeDialogs::get().chooseFile (chooser, { "Save Configuration", folder.folder, "*.json", true, {} },
                                     [&] (const juce::File&) { answered = true; });

    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr) << "JUCE's browser is not the modal dialog";
    // Typed as soon as the system has given the dialog's window the keys (a user can type no
    // sooner): JUCE may not have passed the focus on inside the window by then.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box->getPeer() != nullptr && box->getPeer()->isFocused(); }, 10000));

    auto* field = nameField (*box);
    ASSERT_NE (field, nullptr);

    ASSERT_TRUE (xdotool ("type --delay 20 mysong")) << "is xdotool installed?";
    pumpMessagesUntil ([&] { return field->getText() == "mysong"; }, 3000);
    EXPECT_EQ (field->getText(), juce::String ("mysong")) << "the typed name went elsewhere";

    box->exitModalState (0);
    pumpMessagesUntil ([&] { return answered; }, 3000);
}
