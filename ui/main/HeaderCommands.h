#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's commands and their keys: the one table the buttons' tooltips, the header's
    right-click menu and the screen's keys all read. What a command does is the header's. */
class HeaderCommands final
{
public:
    /** The commands, in the menu's order; each is its menu item's id. */
    enum CommandId
    {
        playCommand = 1,
        stopCommand,
        saveCommand,
        loadCommand,
        captureCommand,
        syncCommand
    };

    /** The key of a command (none for Stop). */
    static juce::KeyPress keyFor (int command);
    /** The command whose key this is, or 0. */
    static int commandForKey (const juce::KeyPress& key);

    /** "Save the set-up (Ctrl+S)": a tooltip that names the command's key. */
    static juce::String withKey (const juce::String& text, int command);

    /** The menu of every command with its key, the first item reading "Pause" while `playing`. */
    static juce::PopupMenu makeMenu (bool playing);

    HeaderCommands() = delete;
};
