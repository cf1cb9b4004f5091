#pragma once

#include "ui/voices/VoiceEditorHost.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The row's field for the voice's program and bank: a small button that shows them ("PC" while
    none is set, "PC 12", "PC 12 B 3.0") and opens their editor (ProgramPanel) below itself.

    Message thread only; the voice and the host must outlive the field. */
class ProgramField final : public juce::Component
{
public:
    ProgramField (VoiceParameters& voice, VoiceEditorHost& host, juce::Colour accent);

    /** Opens the program editor at the field. */
    void openEditor();

    /** Shows the voice's setting (after a change, or a load that kept the row). */
    void refresh();

    /** What the field says for `setting`: the program as shown (1..128) and the bank, "-" for a
        bank byte that is not set. */
    static juce::String describe (const ProgramSetting& setting);

    juce::String getText() const { return button.getButtonText(); }

    void resized() override { button.setBounds (getLocalBounds()); }

private:
    VoiceParameters& voice;
    VoiceEditorHost& host;
    const juce::Colour accent;
    KestrineDesign::FlatButton button { "PC" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramField)
};
