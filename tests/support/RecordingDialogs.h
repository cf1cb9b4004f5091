#pragma once

#include "ui/main/ScreenDialogs.h"

#include <deque>
#include <memory>
#include <vector>

/** Dialogs for tests: each file dialog is answered, asynchronously as the real one is, with the
    next prepared file (juce::File() = cancelled; cancelled too when none is prepared), and every
    message box is recorded instead of shown. Message thread only. */
class RecordingDialogs final : public ScreenDialogs
{
public:
    struct Box
    {
        juce::MessageBoxIconType icon;
        juce::String title;
        juce::String message;
    };

    /** The answer of the next file dialog. */
    void prepareFile (const juce::File& file) { prepared.push_back (file); }

    void chooseFile (juce::FileChooser& chooser, const FileRequest& request, FileChosen onChosen) override;
    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                         const juce::String& message) override;
    /** Keeps the panel (shown to nobody) until the next one or the fake's end; with
        `panelsOnScreen`, shows it in a call-out box as the real dialogs do (which then owns it). */
    void showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target,
                    juce::Rectangle<int> fitIn) override;

    std::vector<FileRequest> requests; // every file dialog asked for, in order
    std::vector<Box> boxes; // every message box, in order
    std::unique_ptr<juce::Component> panel; // the last panel shown
    juce::Rectangle<int> panelTarget; // what it pointed at
    juce::Rectangle<int> panelArea; // what it was to fit in
    int panelsShown = 0;
    bool panelsOnScreen = false;
    /** File dialogs whose answer has been delivered. */
    int getAnswered() const { return *answered; }

private:
    std::deque<juce::File> prepared;
    // Shared with the posted answers, which may run after the fake is gone.
    std::shared_ptr<int> answered = std::make_shared<int> (0);
};
