#pragma once

#include "engine/VoiceParameters.h"
#include "ui/voices/LearnableControls.h"
#include "ui/widgets/CompactMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small panel that edits a voice's rhythm, one line each: swing (50 % straight to 75 %), the
    gate mode (probability, or Euclidean with its hits and rotation within the pattern's length),
    ratchets (probability, count 2..4, velocity decay 0..50 % a repeat) and the play direction.
    Each change is written to the voice at once.

    Message thread only; the voice must outlive the panel (the box that shows it owns it). */
class RhythmPanel final : public juce::Component
{
public:
    static constexpr int kWidth = 520, kLineHeight = 28, kMargin = 8;

    /** Its controls may be learned (MIDI learn) for the voice at `voiceIndex` through `learnHost`,
        when one is given. */
    RhythmPanel (VoiceParameters& voice, juce::Colour accent, MidiLearnHost* learnHost = nullptr, int voiceIndex = -1);

    /** Called after any change, so that the row shows it at once. */
    std::function<void()> onRhythmEdited;

    /** The controls, for tests without a mouse. */
    juce::Slider& getSwingSlider() { return swing; }
    juce::ToggleButton& getEuclideanButton() { return euclidean; }
    juce::Slider& getHitsSlider() { return hits; }
    juce::Slider& getRotationSlider() { return rotation; }
    juce::Slider& getRatchetSlider() { return ratchetProbability; }
    juce::Slider& getRatchetCountSlider() { return ratchetCount; }
    juce::Slider& getDecaySlider() { return decay; }
    KestrineDesign::CompactMenu& getDirectionMenu() { return direction; }

    LearnableControls& getLearnableControls() noexcept { return learnable; }

    /** Shows the voice's settings (the ranges of hits and rotation follow its pattern length). */
    void showVoice();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void edited();

    VoiceParameters& voice;
    const juce::Colour accent;
    juce::Label swingLabel, gateLabel, hitsLabel, rotationLabel, ratchetLabel, countLabel, decayLabel, directionLabel;
    juce::Slider swing, hits, rotation, ratchetProbability, ratchetCount, decay;
    juce::ToggleButton euclidean { "Euclidean" };
    KestrineDesign::CompactMenu direction;
    LearnableControls learnable; // after the controls it marks

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmPanel)
};
