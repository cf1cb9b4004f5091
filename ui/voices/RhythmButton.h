#pragma once

#include "engine/VoiceParameters.h"
#include "ui/voices/VoiceEditorHost.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The voice row's rhythm control: a button under the voice's name that says the voice's rhythm
    in a few letters ("straight", or e.g. "66% E5 x4 rev": swing, Euclidean hits, ratchet count,
    direction) and opens the RhythmPanel that edits it.

    Message thread only; the voice and the host must outlive the button. */
class RhythmButton final : public juce::Component
{
public:
    /** `voiceIndex`: the voice's place in the list, for MIDI learn in the panel. */
    RhythmButton (VoiceParameters& voice, VoiceEditorHost& host, juce::Colour accent, int voiceIndex = -1);

    /** Called after the panel changed the voice (the row repaints its step display). */
    std::function<void()> onRhythmEdited;

    /** The short text for a voice's rhythm: "straight" when every setting is at its default. */
    static juce::String describe (const VoiceRhythm& rhythm);

    /** Shows the voice's rhythm again (after a load or a restore, or a shorter pattern). */
    void showRhythm();

    /** Opens the panel at the button. */
    void openPanel();

    juce::String getText() const { return button.getButtonText(); }

    void resized() override;

private:
    VoiceParameters& voice;
    VoiceEditorHost& host;
    const juce::Colour accent;
    const int voiceIndex;
    KestrineDesign::FlatButton button { "straight" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmButton)
};
