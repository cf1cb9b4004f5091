#pragma once

#include "capture/CaptureMidiFile.h"
#include "session/Session.h"
#include "ui/main/CommandWorker.h"
#include "ui/main/ScreenDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The main screen's Save, Load and Capture commands. Each asks for a file through the screen's
    dialogs (starting in the Documents folder), does its work on the session when the dialog
    answers, and reports the outcome in a message box. One file chooser serves them all: a new
    command replaces (and so closes) the chooser of an earlier one. An answer that comes after the
    commands are gone does nothing.

    Threads: the operations are the message thread's. A capture's copying-out and file writing
    (up to a second and about 100 MB for ten full minutes) run on the commands' own worker thread,
    which reads only the recorder, the pool's output names and what its job was given; their
    results come back to the message thread through callAsync and a weak reference, so a result
    that arrives after the commands are gone does nothing. The destructor waits for a job under way.
*/
class ScreenCommands final
{
public:
    /** `session` and `dialogs` must outlive the commands. */
    ScreenCommands (Session& session, ScreenDialogs& dialogs);
    /** Waits for a capture being copied out or written (within a second or so). */
    ~ScreenCommands();

    /** Called after a load has replaced the set-up, before its box: the screen shows the new one. */
    std::function<void()> onLoaded;

    /** The set-up to a configuration file. */
    void saveConfiguration();
    /** The set-up from a configuration file. */
    void loadConfiguration();
    /** The set-up from `file` with no dialog (a file named at start): a box only on failure. */
    void loadAtStart (const juce::File& file);
    /** What was played in the last ten minutes (taken at the call), saved as a MIDI file; with
        nothing played only the box. While an earlier capture is still being copied out or written,
        a box says so and nothing else happens. */
    void saveCapture();

private:
    void chooseFile (const juce::String& title, bool saving, ScreenDialogs::FileChosen onChosen,
                     const juce::String& filter = "*.json", const juce::String& proposedName = {});
    void loadChosenFile (const juce::File& chosen);
    void captureTaken (std::shared_ptr<const CaptureSnapshot> snapshot);
    void writeCapture (std::shared_ptr<const CaptureSnapshot> snapshot, const juce::File& chosen);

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
    bool captureUnderWay = false; // message thread only: the worker holds a capture's job

    // Declared last, so that its end (waiting for a job under way) comes before the members go.
    CommandWorker worker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScreenCommands)
    JUCE_DECLARE_NON_COPYABLE (ScreenCommands)
};
