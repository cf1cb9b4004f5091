#pragma once

#include "session/SyncLampState.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The lamp beside the clock-source menu: blank, "SYNC" (its dot full or dim, alternating at every
    housekeeping tick) or "CLOCK LOST", with the followed clock's health in its tooltip, or "LINK"
    (its dot full while a peer is in the Link session, dim while alone). What it shows is decided
    by SyncLampState, which the header hands on through show. It only paints, and
    repaints only when what it shows changes. Message thread only. Known to the screen's users as
    MainComponent::SyncIndicator. */
class SyncIndicator final : public juce::Component, public juce::SettableTooltipClient
{
public:
    using SyncState = SyncLampState::Lamp;
    static constexpr SyncState idle = SyncState::idle, synced = SyncState::synced, lost = SyncState::lost,
                               linked = SyncState::linked;

    SyncState state = idle;
    bool lit = false; // the dot full (else dim); painted only while synced or linked

    /** Shows `newState` (with the dot full when `isLit`), repainting only when the lamp's look
        changes: a stopped, unsynced program repaints nothing at its housekeeping ticks. */
    void show (SyncState newState, bool isLit);
    /** Shows what the session decided, with its tooltip; while synced the dot is full and dim at
        alternate calls (the housekeeping ticks). */
    void show (const SyncLampState& lamp);

    void paint (juce::Graphics& g) override;

    static constexpr juce::uint8 kDimAlpha = 0x4C;
    static constexpr float kMinTextScale = 0.8f; // the narrowest the text is squeezed to
    static constexpr float kTextHeight = 13.0f;

private:
    static void drawLampText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

    bool blinkPhase = false; // flips at each synced show; kept while not synced
};
