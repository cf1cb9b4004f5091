/*
 * Edits a voice's program and bank bytes through three pairs of a tick and a number. The
 * constructor fills them from the voice record without sending anything; from then on a change to
 * a tick or number ends in edited(), which gathers all three values, hands them to the host and
 * then tells the row. The panel itself does not write the voice.
 */
#include "ui/voices/ProgramPanel.h"

#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

ProgramPanel::ProgramPanel (VoiceParameters& v, VoiceEditorHost& h, juce::Colour a) : voice (v), host (h), accent (a)
{
    // The program is shown as synths number it, 1..128; it goes on the wire one less.
    const auto setting = voice.program.get();
    // A stored program 11 shows as 12; with none set the number rests at 1, greyed out, ready for
    // the tick.
    setUpPart (program, "Program", 1, 128, setting.hasProgram() ? setting.program + 1 : 1);
    setUpPart (bankMsb, "Bank MSB", 0, 127, juce::jmax (0, setting.bankMsb));
    setUpPart (bankLsb, "LSB", 0, 127, juce::jmax (0, setting.bankLsb));

    parts[program].set.setToggleState (setting.hasProgram(), juce::dontSendNotification);
    parts[bankMsb].set.setToggleState (setting.bankMsb >= 0, juce::dontSendNotification);
    parts[bankLsb].set.setToggleState (setting.bankLsb >= 0, juce::dontSendNotification);
    for (auto& part : parts)
        part.value.setEnabled (part.set.getToggleState());

    parts[program].set.setTooltip ("Sent with the set-up: at a load, when the device appears, and when you change it");
    parts[bankMsb].set.setTooltip ("Bank select (CC 0), sent before the program");
    parts[bankLsb].set.setTooltip ("Bank select (CC 32), sent before the program");

    setSize (kWidth, 2 * kMargin + kLineHeight);
}

void ProgramPanel::setUpPart (Part part, const juce::String& caption, int shownMin, int shownMax, int shown)
{
    auto& p = parts[(size_t) part];

    p.set.setButtonText (caption);
    p.set.setColour (juce::ToggleButton::textColourId, Palette::textPrimary);
    p.set.setColour (juce::ToggleButton::tickColourId, accent);
    // The handler keeps the part's index and looks up the controls when it runs. The number is
    // enabled before the edit goes out.
    p.set.onClick = [this, part]
    {
        parts[(size_t) part].value.setEnabled (parts[(size_t) part].set.getToggleState());
        edited();
    };

    p.value.setSliderStyle (juce::Slider::IncDecButtons);
    p.value.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, 22);
    p.value.setRange (shownMin, shownMax, 1.0);
    p.value.setValue (shown, juce::dontSendNotification);
    p.value.setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    p.value.setColour (juce::Slider::textBoxOutlineColourId, Palette::getOutline());
    p.value.setColour (juce::Slider::thumbColourId, accent);
    p.value.onValueChange = [this] { edited(); };

    addAndMakeVisible (p.set);
    addAndMakeVisible (p.value);
}

void ProgramPanel::edited()
{
    // An unticked part gives kNone whatever its number says, so the number survives being switched
    // off and on. A ticked program of 12 gives 12 - 1 = 11; the bank bytes have no offset.
    const auto valueOf = [this] (Part part, int offset)
    {
        const auto& p = parts[(size_t) part];
        return p.set.getToggleState() ? (int) p.value.getValue() - offset : ProgramSetting::kNone;
    };

    host.setVoiceProgram (voice, { valueOf (program, 1), valueOf (bankMsb, 0), valueOf (bankLsb, 0) });

    if (onProgramEdited)
        onProgramEdited();
}

void ProgramPanel::paint (juce::Graphics& g) { g.fillAll (Palette::background); }

void ProgramPanel::resized()
{
    auto line = getLocalBounds().reduced (kMargin).removeFromTop (kLineHeight).reduced (0, 2);

    for (auto& p : parts)
    {
        // The line uses 86 + 86 + 52 for the ticks and 3 * (84 + 8) for the numbers: 500 of the
        // 504 pixels inside the margins.
        p.set.setBounds (line.removeFromLeft (&p == &parts[bankLsb] ? 52 : 86));
        p.value.setBounds (line.removeFromLeft (84));
        line.removeFromLeft (8);
    }
}
