#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The user's Documents folder, where the save and load dialogs open; an empty juce::File when the
    system cannot say. */
juce::File getDocumentsFolder();
} // namespace platform
