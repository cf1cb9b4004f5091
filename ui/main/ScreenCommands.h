#pragma once

#include "session/Session.h"
#include "ui/main/ScreenDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The main screen's Save, Load and Capture commands. Each asks for a file through the screen's
    dialogs (starting in the Documents folder), does its work on the session when the dialog
    answers, and reports the outcome in a message box. One file chooser serves them all: a new
    command replaces (and so closes) the chooser of an earlier one. An answer that comes after the
    commands are gone does nothing. Message thread only.
*/
class ScreenCommands final
{
public:
    /** `session` and `dialogs` must outlive the commands. */
    ScreenCommands (Session& session, ScreenDialogs& dialogs);

    /** Called after a load has replaced the set-up, before its box: the screen shows the new one. */
    std::function<void()> onLoaded;

    /** The set-up to a configuration file. */
    void saveConfiguration();
    /** The set-up from a configuration file. */
    void loadConfiguration();
    /** The set-up from `file` with no dialog (a file named at start): a box only on failure. */
    void loadAtStart (const juce::File& file);
    /** What was played in the last ten minutes (taken at the call), saved as a MIDI file; with
        nothing played only the box. */
    void saveCapture();

private:
    void chooseFile (const juce::String& title, bool saving, ScreenDialogs::FileChosen onChosen,
                     const juce::String& filter = "*.json", const juce::String& proposedName = {});
    void loadChosenFile (const juce::File& chosen);

    /** The message box of a save, load or capture outcome, if it has one. */
    template <typename Outcome>
    void showOutcome (const Outcome& outcome)
    {
        if (outcome.showsBox())
            dialogs.showMessageBox (outcome.isFailure() ? juce::MessageBoxIconType::WarningIcon
                                                        : juce::MessageBoxIconType::InfoIcon,
                                    outcome.getTitle(), outcome.getText());
    }

    Session& session;
    ScreenDialogs& dialogs;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScreenCommands)
    JUCE_DECLARE_NON_COPYABLE (ScreenCommands)
};
