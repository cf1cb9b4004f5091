#pragma once

#include "engine/SequencerEngine.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The sync panel's Link part: how many peers share the Link session (or that Link is not the
    clock source), refreshed every second while shown, and the start/stop sync toggle, which
    writes the engine at once (saved with the set-up).

    Message thread only. The engine must outlive it. */
class LinkSection final : public juce::Component, private juce::Timer
{
public:
    static constexpr int kHeight = 92;

    explicit LinkSection (SequencerEngine& engine);
    ~LinkSection() override;

    /** "Link: alone", "Link: 1 peer", "Link: 3 peers", or, for -1 (Link is not the clock source),
        how to join. */
    static juce::String describePeers (int peers);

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

    SequencerEngine& engine;
    KestrineDesign::FlatButton startStopSync { "Start/stop sync" };
    juce::String peersText;
    int ignoredMessages = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkSection)
};
