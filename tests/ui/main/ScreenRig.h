#pragma once

#include "tests/support/ManualClock.h"
#include "tests/support/MessagePump.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/RecordingMidiDevices.h"
#include "ui/main/MainComponent.h"

#include <gtest/gtest.h>

#include <memory>

/** The whole main screen without a window: the recording MIDI fake (with the outputs given), a
    manual clock and timer for the engine and the clock follower, recorded dialogs, and a release
    address (none by default, so no check is made); with `virtualPorts`, the program's own ports too. */
struct ScreenRig
{
    explicit ScreenRig (const juce::StringArray& outputNames = { "Synth A" }, const juce::String& releaseInfoUrl = {},
                        SequencerEngine::TimerMode timerMode = SequencerEngine::TimerMode::manual,
                        bool virtualPorts = false)
    {
        for (int i = 0; i < outputNames.size(); ++i)
            devices.addOutput ("out-" + juce::String (i + 1), outputNames[i]);

        screen = std::make_unique<MainComponent> (
            MainComponent::Services { devices, clock, timerMode, 42, releaseInfoUrl, "1.0.0", calendar, dialogs, virtualPorts });
    }

    ~ScreenRig()
    {
        screen.reset();
        // Posted updates of the screen find it gone and do nothing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    /** The screen's control with this component id (its member's name), at any depth. */
    template <typename ComponentType>
    ComponentType& child (const juce::String& id) const
    {
        auto* found = dynamic_cast<ComponentType*> (findWithId (*screen, id));
        EXPECT_NE (found, nullptr) << "no child " << id;
        return *found;
    }

    juce::Component& child (const juce::String& id) const { return child<juce::Component> (id); }

    /** Where the control with this id sits, in the screen's own coordinates. */
    juce::Rectangle<int> boundsOnScreen (const juce::String& id) const
    {
        auto& control = child (id);
        return screen->getLocalArea (&control, control.getLocalBounds());
    }

    static juce::Component* findWithId (juce::Component& root, const juce::String& id)
    {
        if (auto* found = root.findChildWithID (id))
            return found;

        for (auto* inner : root.getChildren())
            if (auto* found = findWithId (*inner, id))
                return found;

        return nullptr;
    }

    juce::ComboBox& clockMenu() const { return child<juce::ComboBox> ("clockSourceMenu"); }
    juce::String playText() const { return child<juce::Button> ("playButton").getButtonText(); }

    /** One housekeeping tick, then the change notifications it posted. */
    void tick()
    {
        screen->timerCallback();
        settle();
    }

    /** Delivers what the screen posted to the message thread. */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    /** The menu's texts, in order. */
    juce::StringArray clockMenuItems() const
    {
        juce::StringArray items;
        for (int i = 0; i < clockMenu().getNumItems(); ++i)
            items.add (clockMenu().getItemText (i));
        return items;
    }

    /** Adds a voice as the user does, with the list's add button. */
    void addVoice() const
    {
        for (auto* c : child ("voiceList").getChildren())
            if (auto* add = dynamic_cast<VoiceListComponent::AddButton*> (c))
                add->onClick();
    }

    /** Picks a clock source as the user does (the change notification runs at once). */
    void chooseClockSource (int id) { clockMenu().setSelectedId (id, juce::sendNotificationSync); }

    ManualClock clock;
    ManualClock calendar { 1.8e12 };
    RecordingMidiDevices devices { clock };
    RecordingDialogs dialogs;
    std::unique_ptr<MainComponent> screen;
};
