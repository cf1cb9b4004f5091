#pragma once

#include "ui/voices/VoiceEditorHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The small panel that edits a voice's program and bank, one line: the program (shown 1..128),
    the bank's MSB and LSB (0..127), each with a tick that says whether it is set (unticked: none).
    Each change goes to the host at once, which sends it before the voice's next note (at once
    while stopped), so that stepping through the programs auditions them.

    Message thread only; the voice and the host must outlive the panel (the box that shows it
    owns it). */
class ProgramPanel final : public juce::Component
{
public:
    static constexpr int kWidth = 520, kLineHeight = 28, kMargin = 8;

    /** The three values, in line order. */
    enum Part
    {
        program,
        bankMsb,
        bankLsb
    };

    ProgramPanel (VoiceParameters& voice, VoiceEditorHost& host, juce::Colour accent);

    /** Called after any change, so that the row shows it at once. */
    std::function<void()> onProgramEdited;

    /** The parts of the line, for tests without a mouse. */
    juce::ToggleButton& getSetButton (Part part) { return parts[(size_t) part].set; }
    juce::Slider& getValueSlider (Part part) { return parts[(size_t) part].value; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Value
    {
        juce::ToggleButton set;
        juce::Slider value;
    };

    void setUpPart (Part part, const juce::String& caption, int shownMin, int shownMax, int shown);
    void edited();

    VoiceParameters& voice;
    VoiceEditorHost& host;
    const juce::Colour accent;
    std::array<Value, 3> parts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramPanel)
};
