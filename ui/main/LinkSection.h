#pragma once

#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Session;

/** The sync panel's Link part: how many peers share the Link session (or that Link is not the
    clock source), refreshed every second while shown, and the start/stop sync toggle, which
    writes the session at once (saved with the set-up). The peers are told as
    SyncLampState::describeLinkPeers tells them, as the lamp's tooltip does.

    Message thread only. The session must outlive it. */
class LinkSection final : public juce::Component, private juce::Timer
{
public:
    static constexpr int kHeight = 92;

    explicit LinkSection (Session& session);
    ~LinkSection() override;

    /** How many of Link's messages were ignored as hostile or malformed: shown after the peers
        when any were. */
    void showIgnored (int ignored);

    juce::Button& getStartStopSyncToggle() noexcept { return startStopSync; }
    /** What the section says about the peers now. */
    const juce::String& getPeersText() const noexcept { return peersText; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void showState();

    Session& session;
    KestrineDesign::FlatButton startStopSync { "Start/stop sync" };
    juce::String peersText;
    int ignoredMessages = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkSection)
};
