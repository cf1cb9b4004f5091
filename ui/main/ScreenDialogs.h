#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Everything the main screen shows outside its own window: the file dialogs of the save and load
    commands, the message boxes and the sync panel's call-out box. The program uses NativeDialogs; tests put prepared files in
    place of the dialog and record the boxes. Message thread only.
*/
class ScreenDialogs
{
public:
    /** What a file dialog is asked for. */
    struct FileRequest
    {
        juce::String title; // "Save Configuration", "Load Configuration" or "Save Capture"
        juce::File folder; // where the dialog starts: Documents, or the home folder without one
        juce::String filter; // "*.json" or "*.mid"
        bool saving = false; // save mode (a new name may be typed) rather than open mode
        juce::String proposedName; // the file name a save dialog offers; empty for none
        bool systemDialog = true; // the system's own dialog, rather than JUCE's file browser
    };

    using FileChosen = std::function<void (const juce::File& chosen)>;

    virtual ~ScreenDialogs() = default;

    /** Lets the user choose a file through `chooser`, which was made for `request` and lives until
        the caller's next request or the caller's end. Returns at once; `onChosen` runs later on the
        message thread with the chosen file, or with juce::File() when the dialog was cancelled. */
    virtual void chooseFile (juce::FileChooser& chooser, const FileRequest& request, FileChosen onChosen) = 0;

    /** Shows an asynchronous message box with one OK button and no callback; returns at once. */
    virtual void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message) = 0;

    /** Shows `panel` in a box pointing at `target` and kept inside `fitIn` (both in screen
        coordinates) until the user clicks elsewhere; the box owns the panel. Returns at once. */
    virtual void showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target,
                            juce::Rectangle<int> fitIn) = 0;
};
