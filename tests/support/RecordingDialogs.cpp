/*
 * Records what callers ask for and answers file dialogs from the prepared queue through the
 * message loop, so a test must pump messages before getAnswered() rises.
 */
#include "tests/support/RecordingDialogs.h"

void RecordingDialogs::chooseFile (juce::FileChooser&, const FileRequest& request, FileChosen onChosen)
{
    requests.push_back (request);

    juce::File answer;
    if (! prepared.empty())
    {
        answer = prepared.front();
        prepared.pop_front();
    }

    // The counter goes up after `done` returns, so a test that sees it rise knows the callback has
    // finished.
    juce::MessageManager::callAsync (
        [count = answered, answer, done = std::move (onChosen)]
        {
            done (answer);
            ++*count;
        });
}

void RecordingDialogs::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                       const juce::String& message)
{
    boxes.push_back ({ icon, title, message });
}

void RecordingDialogs::showPanel (std::unique_ptr<juce::Component> shown, juce::Rectangle<int> target,
                                  juce::Rectangle<int> fitIn)
{
    panelTarget = target;
    panelArea = fitIn;
    ++panelsShown;
    // The launch call takes no bounding area, so updatePosition places the box again within
    // `fitIn`.
    if (panelsOnScreen)
        juce::CallOutBox::launchAsynchronously (std::move (shown), target, nullptr).updatePosition (target, fitIn);
    else
        panel = std::move (shown);
}
