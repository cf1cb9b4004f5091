/*
 * Ties the header's commands to keys and menu items. keyFor() holds the key table, and the lookup
 * by key, the tooltip text and the menu's shortcuts are worked out from it, so they follow a key
 * changed there.
 */
#include "ui/main/HeaderCommands.h"

namespace
{
juce::String keyText (int command) { return HeaderCommands::keyFor (command).getTextDescriptionWithIcons(); }
} // namespace

juce::KeyPress HeaderCommands::keyFor (int command)
{
    // commandModifier is Cmd on macOS and Ctrl elsewhere.
    const auto shifted = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

    switch (command)
    {
        case playCommand: return juce::KeyPress (juce::KeyPress::spaceKey);
        case saveCommand: return juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0);
        case loadCommand: return juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0);
        case captureCommand: return juce::KeyPress ('c', shifted, 0);
        case syncCommand: return juce::KeyPress ('k', shifted, 0);
        default: return {};
    }
}

int HeaderCommands::commandForKey (const juce::KeyPress& key)
{
    // Stop is left out: its empty key press would equal any other empty one and report a command
    // for no key.
    for (const int command : { playCommand, saveCommand, loadCommand, captureCommand, syncCommand })
        if (key == keyFor (command))
            return command;

    // No command has this id, as they start at 1.
    return 0;
}

juce::String HeaderCommands::withKey (const juce::String& text, int command)
{
    return text + " (" + keyText (command) + ")";
}

juce::PopupMenu HeaderCommands::makeMenu (bool playing)
{
    const auto item = [] (const juce::String& text, int id, const juce::String& key)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        // Only text shown beside the item; the menu does not act on the key, and commandForKey()
        // is what recognises it.
        entry.shortcutKeyDescription = key;
        return entry;
    };

    juce::PopupMenu menu;
    menu.addItem (item (playing ? "Pause" : "Play", playCommand, keyFor (playCommand).getTextDescription()));
    menu.addItem (item ("Stop", stopCommand, {}));
    menu.addSeparator();
    menu.addItem (item ("Save...", saveCommand, keyText (saveCommand)));
    menu.addItem (item ("Load...", loadCommand, keyText (loadCommand)));
    menu.addItem (item ("Capture...", captureCommand, keyText (captureCommand)));
    menu.addItem (item ("Sync...", syncCommand, keyText (syncCommand)));
    return menu;
}
