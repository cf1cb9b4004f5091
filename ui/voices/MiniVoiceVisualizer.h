#pragma once

#include "engine/VoiceParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The small step display of a voice row: one bar per step of the loop, its height following the
    step's note within the loop's own note span, rests as a thin mark at the bottom, the playhead
    outlined with its neighbours fading out, brightness following the velocity. Resting the pointer
    on a step names its note and position.

    Message thread only (paint, mouse and the 33 ms timer). It reads the voice record without the
    engine lock, through the record's tear-free fields, and never writes it. */
class MiniVoiceVisualizer final : public juce::Component, public juce::Timer
{
public:
    MiniVoiceVisualizer();
    ~MiniVoiceVisualizer() override;

    /** Shows `voiceToShow` (null shows only the background). The record must stay valid while it
        is set; the voice list renews its rows whenever it moves records. */
    void setVoice (const VoiceParameters* voiceToShow);

    /** The base colour of the bars. */
    void setVoiceColour (juce::Colour newColour);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** Polls the playhead; repaints only when it moved since the last tick. */
    void timerCallback() override;

    static constexpr int kTimerPeriodMs = 33;
    static constexpr float kLabelFontHeight = 11.0f;

private:
    void paintBars (juce::Graphics& g, const VoiceParameters& v, int length);
    void paintHoverLabel (juce::Graphics& g, const VoiceParameters& v, int length);

    const VoiceParameters* voice = nullptr;
    int hoverStep = -1;
    int lastSeenStep = -1;
    juce::Colour voiceColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniVoiceVisualizer)
};
