/*
 * Checks how a voice's program setting is shown and edited. One plain test compares settings with
 * the text they give; the fixture builds a row over an engine and opens the editor through the
 * row's field, so that a change made on the panel can be followed into the voice, the field's text
 * and the MIDI bytes sent. The panel belongs to the host and is looked up again at each use. Sent
 * messages pile up in the rig, and a running mark separates those of one step from those before
 * it.
 */
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "ui/voices/ProgramField.h"
#include "ui/voices/ProgramPanel.h"

#include <gtest/gtest.h>

using Part = VoiceRowParts::Child;

// Programs are stored from 0 and shown from 1, so 127 reads "PC 128". Bank bytes are shown as
// stored, an unset one as a dash, and the B part is left out when neither is set.
TEST (ProgramField, SaysTheProgramAsSynthsNumberItAndTheBankBytesThatAreSet)
{
    constexpr int kNone = ProgramSetting::kNone;
    struct Case
    {
        ProgramSetting setting;
        const char* text;
    };
    for (const auto& c : { Case { {}, "PC" }, Case { { 0, kNone, kNone }, "PC 1" },
                           Case { { 127, 0, 127 }, "PC 128 B 0.127" }, Case { { 11, 2, kNone }, "PC 12 B 2.-" },
                           Case { { kNone, kNone, 5 }, "PC B -.5" } })
        EXPECT_EQ (ProgramField::describe (c.setting), c.text) << c.text;
}

/** A row of voice 0 on dev-a channel 2, stopped, with its program editor opened through the field. */
class ProgramPanelTest : public ::testing::Test
{
protected:
    ProgramPanelTest()
    {
        rig.makeSteady (0, "dev-a", 2);
        row.setBounds (0, 0, 1648, 150);
        field().openEditor();
    }

    VoiceParameters& voice() { return *rig.engine->getVoice (0); }
    ProgramField& field() { return VoiceRowParts (row).get<ProgramField> (Part::program); }
    // Throws when no panel or one of another kind is shown, so the test fails with a message
    // instead of using a null pointer.
    ProgramPanel& panel()
    {
        auto* p = dynamic_cast<ProgramPanel*> (host.shownPanel.get());
        if (p == nullptr)
            throw std::runtime_error ("no program panel is shown");
        return *p;
    }
    /** The bytes sent since the last call, in hex, one message a line. */
    std::vector<std::string> sentSinceLastLook()
    {
        std::vector<std::string> lines;
        const auto sent = rig.devices.getSent();
        for (size_t i = seen; i < sent.size(); ++i)
            lines.push_back (juce::String::toHexString (sent[i].message.getRawData(), sent[i].message.getRawDataSize())
                                 .toStdString());
        // The mark moves to the end, so each message is reported by one call only.
        seen = sent.size();
        return lines;
    }

    // The order of these members matters: the host refers to the rig's engine and the row to both,
    // and destruction runs in reverse, so the row goes first.
    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    VoiceRowComponent row { 0, voice(), host };
    size_t seen = 0;
};

TEST_F (ProgramPanelTest, EachChangeReachesTheVoiceTheFieldAndWhileStoppedTheSynthAtOnce)
{
    using P = ProgramPanel::Part;
    EXPECT_EQ (field().getText(), "PC");
    EXPECT_FALSE (panel().getValueSlider (P::program).isEnabled());
    // Drops whatever the setting up sent, so the first step is compared with its own messages
    // alone.
    sentSinceLastLook();

    struct Step
    {
        const char* what;
        std::function<void (ProgramPanel&)> act;
        ProgramSetting stored;
        const char* text;
        std::vector<std::string> sent;
    };
    // The steps build on one another: the bank byte 3 set by the first is what the second sends.
    // In the bytes, b1 and c1 are a controller and a program change on channel 2, which MIDI
    // counts from 0; "b1 00 03" is the bank select that has to reach a synth before the program
    // change it applies to.
    const Step steps[] = {
        { "a bank alone sends nothing",
          [] (ProgramPanel& p)
          {
              p.getValueSlider (P::bankMsb).setValue (3, juce::sendNotificationSync); // disabled: stays unset
              p.getSetButton (P::bankMsb).setToggleState (true, juce::sendNotificationSync);
          },
          { ProgramSetting::kNone, 3, ProgramSetting::kNone },
          "PC B 3.-",
          {} },
        { "the program ticked: shown 1, sent 0, the bank before it",
          [] (ProgramPanel& p) { p.getSetButton (P::program).setToggleState (true, juce::sendNotificationSync); },
          { 0, 3, ProgramSetting::kNone },
          "PC 1 B 3.-",
          { "b1 00 03", "c1 00" } },
        { "program 128", [] (ProgramPanel& p) { p.getValueSlider (P::program).setValue (128, juce::sendNotificationSync); },
          { 127, 3, ProgramSetting::kNone }, "PC 128 B 3.-", { "b1 00 03", "c1 7f" } },
        { "the program unticked: none, nothing sent",
          [] (ProgramPanel& p) { p.getSetButton (P::program).setToggleState (false, juce::sendNotificationSync); },
          { ProgramSetting::kNone, 3, ProgramSetting::kNone },
          "PC B 3.-",
          {} },
    };

    for (const auto& s : steps)
    {
        s.act (panel());
        EXPECT_EQ (voice().program.get(), s.stored) << s.what;
        EXPECT_EQ (field().getText(), s.text) << s.what;
        EXPECT_EQ (sentSinceLastLook(), s.sent) << s.what;
    }
}

TEST_F (ProgramPanelTest, TheEditorOpensOnTheVoicesSetting)
{
    // The setting goes in through the engine and not the panel, so the field is refreshed and the
    // editor opened again to read it. The stored 40 must then show as 41, while the bank byte 9
    // shows unchanged.
    rig.engine->setVoiceProgram (&voice(), { 40, ProgramSetting::kNone, 9 });
    field().refresh();
    field().openEditor();

    using P = ProgramPanel::Part;
    EXPECT_TRUE (panel().getSetButton (P::program).getToggleState());
    EXPECT_EQ ((int) panel().getValueSlider (P::program).getValue(), 41);
    EXPECT_FALSE (panel().getSetButton (P::bankMsb).getToggleState());
    EXPECT_FALSE (panel().getValueSlider (P::bankMsb).isEnabled());
    EXPECT_EQ ((int) panel().getValueSlider (P::bankLsb).getValue(), 9);
    EXPECT_EQ (field().getText(), "PC 41 B -.9");
}
