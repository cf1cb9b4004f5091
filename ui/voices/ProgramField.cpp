/*
 * Shows a voice's program and bank as a short button text and opens their editor on a click. The
 * text is rebuilt from the voice record whenever refresh() runs, and the panel's callback runs it
 * after each edit, so the field keeps no setting of its own.
 */
#include "ui/voices/ProgramField.h"

#include "ui/voices/ProgramPanel.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

ProgramField::ProgramField (VoiceParameters& v, VoiceEditorHost& h, juce::Colour a) : voice (v), host (h), accent (a)
{
    button.onClick = [this] { openEditor(); };
    addAndMakeVisible (button);
    refresh();
}

juce::String ProgramField::describe (const ProgramSetting& setting)
{
    juce::String text = "PC";

    if (setting.hasProgram())
        text << " " << (setting.program + 1);

    if (setting.bankMsb >= 0 || setting.bankLsb >= 0)
    {
        // With program 11 stored, MSB 3 and no LSB, the text is "PC 12 B 3.-".
        const auto byte = [] (int value) { return value >= 0 ? juce::String (value) : juce::String ("-"); };
        text << " B " << byte (setting.bankMsb) << "." << byte (setting.bankLsb);
    }

    return text;
}

void ProgramField::refresh()
{
    const auto setting = voice.program.get();
    button.setButtonText (describe (setting));
    button.setColour (juce::TextButton::textColourOffId, setting.hasProgram() ? accent : Palette::textSecondary);

    auto tip = juce::String ("Program Change: the synth's sound for this voice, sent with the set-up");
    if (! setting.hasProgram() && (setting.bankMsb >= 0 || setting.bankLsb >= 0))
        tip << " (a bank goes only with a program)";
    button.setTooltip (tip);
}

void ProgramField::openEditor()
{
    auto panel = std::make_unique<ProgramPanel> (voice, host, accent);
    // The host takes over the panel, so the field may be deleted first; the SafePointer is null
    // then.
    panel->onProgramEdited = [safeThis = juce::Component::SafePointer<ProgramField> (this)]
    {
        if (safeThis != nullptr)
            safeThis->refresh();
    };
    host.showPanel (std::move (panel), getScreenBounds());
}
