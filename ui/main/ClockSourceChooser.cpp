#include "ui/main/ClockSourceChooser.h"

#include "session/Session.h"

namespace
{
constexpr int kFixedSources = 2; // Internal and Link, before the inputs
} // namespace

ClockSourceChooser::ClockSourceChooser (Session& s, ScreenDialogs& d) : session (s), dialogs (d)
{
    menu.addItem ("Internal", kInternalId);
    menu.addItem ("Link", kLinkId);
    menu.setSelectedId (kInternalId, juce::dontSendNotification);
    menu.onChange = [this] { chosen(); };
}

bool ClockSourceChooser::matchesInputs() const
{
    const auto& listed = session.getClockInputs();

    if (menu.getNumItems() != listed.size() + kFixedSources)
        return false;

    for (int i = 0; i < listed.size(); ++i)
        if (menu.getItemText (i + kFixedSources) != "MIDI: " + listed[i].name)
            return false;

    // Same names, but the chosen input itself may have gone (another one took its name).
    const int chosenInput = menu.getSelectedId() - kFirstInputId;
    return ! juce::isPositiveAndBelow (chosenInput, inputs.size())
           || session.isClockInputListed (inputs[chosenInput].identifier);
}

void ClockSourceChooser::refresh()
{
    if (matchesInputs())
        return;

    ++rebuilds;
    rebuilding = true;

    // The clear's asynchronous change notification arrives after the rebuild: chosen() then
    // applies the kept selection, or the internal clock when the followed input has gone (the
    // session has fallen back to it already).
    menu.clear (juce::sendNotificationAsync);
    menu.addItem ("Internal", kInternalId);
    menu.addItem ("Link", kLinkId);
    inputs = session.getClockInputs();

    const auto& followed = session.getFollowedInputId();
    int keep = session.getClockSource() == ClockSource::Link ? kLinkId : kInternalId;
    for (int i = 0; i < inputs.size(); ++i)
    {
        menu.addItem ("MIDI: " + inputs[i].name, i + kFirstInputId);

        if (followed.isNotEmpty() && inputs[i].identifier == followed)
            keep = i + kFirstInputId;
    }

    menu.setSelectedId (keep, juce::dontSendNotification);
    rebuilding = false;
}

void ClockSourceChooser::chosen()
{
    if (rebuilding)
        return;

    const int selected = menu.getSelectedId();

    if (selected == kInternalId)
    {
        session.useInternalClock();
        sourceChanged (false);
        return;
    }

    if (selected == kLinkId)
    {
        session.followLink();
        sourceChanged (true); // the offset moves our notes against the session's beat
        return;
    }

    const int index = selected - kFirstInputId;
    if (! juce::isPositiveAndBelow (index, inputs.size()))
        return;

    const auto input = inputs[index];

    switch (session.followInput (input.identifier))
    {
        case Session::Following::opened:
            sourceChanged (true);
            break;

        case Session::Following::failed:
            dialogs.showMessageBox (juce::MessageBoxIconType::WarningIcon, "MIDI Input Error",
                                    "Failed to open MIDI input device: " + input.name);
            menu.setSelectedId (kInternalId, juce::dontSendNotification);
            break;

        case Session::Following::kept:
        case Session::Following::notListed: // the next rebuild removes it
            break;
    }
}

void ClockSourceChooser::sourceChanged (bool offsetApplies) const
{
    if (onSourceChanged)
        onSourceChanged (offsetApplies);
}
