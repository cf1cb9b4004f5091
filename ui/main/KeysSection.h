#pragma once

#include "ui/widgets/CompactMenu.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Session;

/** The sync panel's Keys part: the transpose keyboard's input (any MIDI input, or "Off") and
    channel ("Omni" or 1..16), its centre note (set by "Press a key": the next key on the input),
    the mode ("Chromatic" or "In scale") and "Latch". Every control writes the session at once
    (saved with the set-up); an input chosen but not listed now stays in the menu, marked
    "(not connected)".

    Message thread only. The session must outlive it. */
class KeysSection final : public juce::Component, private juce::Timer
{
public:
    static constexpr int kHeight = 24 + 2 * 32;

    explicit KeysSection (Session& session);
    ~KeysSection() override;

    juce::ComboBox& getInputMenu() noexcept { return input; }
    juce::ComboBox& getChannelMenu() noexcept { return channel; }
    juce::ComboBox& getModeMenu() noexcept { return mode; }
    juce::Button& getPressKeyButton() noexcept { return pressKey; }
    juce::Button& getLatchToggle() noexcept { return latch; }
    /** The centre note as the section shows it ("C3" for 60). */
    juce::String getCentreText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void fillInputs();
    void write();
    void showState();

    struct Choice
    {
        juce::String identifier, name;
    };

    Session& session;
    std::vector<Choice> inputs; // item id 2 + index; id 1 is "Off"
    KestrineDesign::CompactMenu input, channel, mode;
    KestrineDesign::FlatButton pressKey { "Press a key" }, latch { "Latch" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeysSection)
};
