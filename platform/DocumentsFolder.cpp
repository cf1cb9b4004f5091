/*
 * Answers two platform questions for the file dialogs: where documents are kept, and whether the
 * native save dialog fills in its folder's name.
 */
#include "platform/DocumentsFolder.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
 #pragma comment(lib, "shell32.lib")
#endif

namespace platform
{
juce::File getDocumentsFolder()
{
#if JUCE_WINDOWS
    WCHAR path[MAX_PATH] = {};

    // The closing FALSE asks Windows not to create the folder if it is missing.
    if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_PERSONAL, FALSE))
        return juce::File (juce::String (path));

    return {};
#else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#endif
}

bool nativeSaveDialogNamesItsFolder()
{
#if JUCE_LINUX || JUCE_BSD
    return true;
#else
    return false;
#endif
}
} // namespace platform
