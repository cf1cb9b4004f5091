#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The lamp beside the clock-source menu: blank, "SYNC" (its dot full or dim, alternating at every
    housekeeping tick) or "CLOCK LOST", with the followed clock's health in its tooltip, or "LINK"
    (its dot full while a peer is in the Link session, dim while alone). The header sets its state
    through show (and the tooltip); it only paints, and
    repaints only when what it shows changes. Message thread only. Known to the screen's users as
    MainComponent::SyncIndicator. */
class SyncIndicator final : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum SyncState : int
    {
        idle = 0,
        synced = 1,
        lost = 2,
        linked = 3
    };

    SyncState state = idle;
    bool lit = false; // the dot full (else dim); painted only while synced or linked

    /** Shows `newState` (with the dot full when `isLit`), repainting only when the lamp's look
        changes: a stopped, unsynced program repaints nothing at its housekeeping ticks. */
    void show (SyncState newState, bool isLit);

    void paint (juce::Graphics& g) override;

    static constexpr juce::uint8 kDimAlpha = 0x4C;
    static constexpr float kMinTextScale = 0.8f; // the narrowest the text is squeezed to
    static constexpr float kTextHeight = 13.0f;

private:
    static void drawLampText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);
};
