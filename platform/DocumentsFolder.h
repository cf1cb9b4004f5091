#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The user's Documents folder, where the save and load dialogs open; an empty juce::File when the
    system cannot say. */
juce::File getDocumentsFolder();

/** True where the system's own save dialog, started in a folder, offers that folder's name as the
    file name (JUCE starts zenity and kdialog on Linux so); a save that proposes no name then
    takes JUCE's own file browser, which starts in the folder with the name left empty. */
bool nativeSaveDialogNamesItsFolder();
} // namespace platform
