/*
 * Checks user scales from the row's scale menu to the editor panel and back. The fixture adds two
 * scales to the engine's table and builds a list of two rows, so a change made through one row can
 * be looked for in the other. Menu choices either put a voice on a scale or run a command that
 * opens the editor. The panel tests build a panel directly on a slot and compare the table, the
 * menus and the messages collected by the host. Values written straight to a voice need a menu
 * refresh before the menu is read.
 */
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "ui/voices/ScaleEditorPanel.h"
#include "ui/voices/VoiceListComponent.h"

#include <gtest/gtest.h>

using Part = VoiceRowParts::Child;

namespace
{
/** The texts of a menu's items, in order. */
juce::StringArray itemTexts (const juce::ComboBox& menu)
{
    // JUCE leaves separators and headings out of this count, so the list compared holds only what
    // can be chosen.
    juce::StringArray texts;
    for (int i = 0; i < menu.getNumItems(); ++i)
        texts.add (menu.getItemText (i));
    return texts;
}
} // namespace

/** A voice list over an engine with two scales of its own, and the scale menu of its first row. */
class ScaleMenuTest : public ::testing::Test
{
protected:
    // The voice and the scales are added before rebuildRows(), so that the rows are made with both
    // voices and menus that know both scales.
    ScaleMenuTest()
    {
        rig.engine->addVoice();
        // Bit n stands for the pitch class n semitones above the root: Bright has bits 0, 4, 7 and
        // 11, Dark has 0, 1, 3 and 8.
        bright = rig.engine->getUserScales().add ("Bright", 0b100010010001);
        dark = rig.engine->getUserScales().add ("Dark", 0b000100001011);
        list.setBounds (0, 0, 1700, 500);
        list.rebuildRows();
    }

    VoiceRowComponent& row (int i) { return *list.getRows()[(size_t) i]; }
    juce::ComboBox& scaleMenu (int i) { return VoiceRowParts (row (i)).menu (Part::scale); }
    VoiceParameters& voice (int i) { return *rig.engine->getVoice (i); }
    // Throws when the host shows no scale editor, so a test stops with a message.
    ScaleEditorPanel& shownPanel()
    {
        auto* panel = dynamic_cast<ScaleEditorPanel*> (host.shownPanel.get());
        if (panel == nullptr)
            throw std::runtime_error ("no scale editor is shown");
        return *panel;
    }

    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    VoiceListComponent list { host };
    // Slots in the engine's table; -1 means no user scale, as it does in a voice.
    int bright = -1, dark = -1;
};

TEST_F (ScaleMenuTest, TheMenuListsBuiltInScalesThenTheSetUpsThenTheCommands)
{
    auto expected = getScaleNames();
    expected.addArray ({ "Bright", "Dark", juce::String::fromUTF8 ("New scale\xe2\x80\xa6"),
                         juce::String::fromUTF8 ("Edit scales\xe2\x80\xa6") });
    EXPECT_EQ (itemTexts (scaleMenu (0)), expected);
}

TEST_F (ScaleMenuTest, ChoosingAUserScalePutsTheVoiceOnItAndABuiltInOneTakesItOff)
{
    // An item's id is the first user id plus the scale's slot. Choosing one also puts the voice's
    // built-in scale on chromatic.
    scaleMenu (0).setSelectedId (VoiceRowComponent::kFirstUserScaleItemId + dark, juce::sendNotificationSync);
    EXPECT_EQ (voice (0).userScale.load(), dark);
    EXPECT_EQ (voice (0).scale.load(), kChromaticScale);

    // Ids of built-in scales start at 1, so id 3 is scale 2.
    scaleMenu (0).setSelectedId (3, juce::sendNotificationSync); // Dorian
    EXPECT_EQ (voice (0).userScale.load(), -1);
    EXPECT_EQ (voice (0).scale.load(), 2);
}

TEST_F (ScaleMenuTest, NewScaleCopiesTheVoicesScaleTakesItAndOpensTheEditorForEveryRowToSee)
{
    // Set directly, so the new scale has to copy from the voice itself: its pitch classes must
    // come out as 0, 2, 4, 7 and 9.
    voice (0).scale = 8; // Pent Maj
    scaleMenu (0).setSelectedId (VoiceRowComponent::kNewScaleItemId, juce::sendNotificationSync);

    const int slot = voice (0).userScale;
    ASSERT_GE (slot, 0);
    EXPECT_EQ (rig.engine->getUserScales().get (slot).name, "Scale");
    EXPECT_EQ (rig.engine->getUserScales().getPitchClasses (slot), ScaleDegrees::pitchClassesOf ({ 0, 2, 4, 7, 9 }));
    EXPECT_EQ (scaleMenu (0).getText(), "Scale");
    EXPECT_TRUE (itemTexts (scaleMenu (1)).contains ("Scale")); // the other row's menu too
    EXPECT_EQ (shownPanel().getSlot(), slot);
}

TEST_F (ScaleMenuTest, EditScalesOpensTheVoicesScaleAndLeavesTheMenuOnIt)
{
    // Set behind the menu's back, hence the refresh before the command is chosen. The command is a
    // menu item too, so afterwards the menu has to return to the scale's name.
    voice (0).userScale = dark;
    row (0).refreshScaleMenu();
    scaleMenu (0).setSelectedId (VoiceRowComponent::kEditScalesItemId, juce::sendNotificationSync);
    EXPECT_EQ (scaleMenu (0).getText(), "Dark");
    EXPECT_EQ (shownPanel().getSlot(), dark);
    EXPECT_EQ (shownPanel().getNameText(), "Dark");
}

TEST_F (ScaleMenuTest, TheFullTableAddsNoScaleAndSaysSo)
{
    // add() returns a negative slot once the table is full, which ends the loop. Two of the 64
    // places are already taken by the fixture.
    while (rig.engine->getUserScales().add ("more", 1) >= 0) {}
    scaleMenu (0).setSelectedId (VoiceRowComponent::kNewScaleItemId, juce::sendNotificationSync);
    EXPECT_EQ (voice (0).userScale.load(), -1);
    ASSERT_EQ (host.messages.size(), 1u);
    EXPECT_TRUE (host.messages[0].isWarning);
    EXPECT_EQ (host.messages[0].text, "A set-up holds at most 64 scales.");
}

TEST_F (ScaleMenuTest, ThePanelTogglesPitchClassesButKeepsTheLast)
{
    ScaleEditorPanel panel (host, dark, juce::Colours::red);
    EXPECT_TRUE (panel.isPitchClassOn (0) && panel.isPitchClassOn (1) && panel.isPitchClassOn (3));
    EXPECT_FALSE (panel.isPitchClassOn (2));

    panel.togglePitchClass (2);
    // With bit 2 switched on and bit 0 off, bits 0, 1, 3 and 8 become 1, 2, 3 and 8.
    panel.togglePitchClass (0);
    EXPECT_EQ (rig.engine->getUserScales().getPitchClasses (dark), 0b000100001110);

    for (int semitone : { 1, 2, 3 })
        panel.togglePitchClass (semitone);
    EXPECT_EQ (rig.engine->getUserScales().getPitchClasses (dark), 0b000100000000);
    // Only bit 8 is left, so this toggle is refused: the table stays as it was and the status line
    // gives the reason.
    panel.togglePitchClass (8); // the last one
    EXPECT_TRUE (panel.isPitchClassOn (8));
    EXPECT_EQ (rig.engine->getUserScales().getPitchClasses (dark), 0b000100000000);
    EXPECT_EQ (panel.getStatusText(), "A scale keeps at least one pitch class.");
}

TEST_F (ScaleMenuTest, DeletingFromThePanelSendsTheVoicesToChromaticAndSaysWhich)
{
    voice (0).userScale = dark;
    voice (1).userScale = dark;
    list.refreshScaleMenus();
    ScaleEditorPanel panel (host, dark, juce::Colours::red);
    // No row opened this panel, so the test connects its callback to the list; without it the
    // menus would go on offering the deleted scale.
    panel.onScalesEdited = [this] { list.refreshScaleMenus(); };

    panel.deleteScale();

    for (int i : { 0, 1 })
    {
        EXPECT_EQ (voice (i).scale.load(), kChromaticScale);
        EXPECT_EQ (scaleMenu (i).getText(), "Chromatic");
        EXPECT_FALSE (itemTexts (scaleMenu (i)).contains ("Dark"));
    }
    ASSERT_EQ (host.messages.size(), 1u);
    EXPECT_EQ (host.messages[0].text, "\"Dark\" is deleted: voice 1, voice 2 now play Chromatic.");
    EXPECT_EQ (panel.getSlot(), bright); // the panel goes on with the scale left

    // This removes the last user scale, which leaves the panel without a slot.
    panel.deleteScale();
    EXPECT_EQ (panel.getSlot(), -1);
    EXPECT_EQ (host.messages.size(), 1u); // no voice was on it: nothing to say
}

TEST_F (ScaleMenuTest, RenamingKeepsNamesUnique)
{
    ScaleEditorPanel panel (host, dark, juce::Colours::red);
    // The name is already held by the other slot, so a number is added, and panel and table must
    // agree on the result.
    panel.rename ("Bright");
    EXPECT_EQ (panel.getNameText(), "Bright (2)");
    EXPECT_EQ (rig.engine->getUserScales().get (dark).name, "Bright (2)");
}

TEST_F (ScaleMenuTest, ImportingAScalaFileReplacesThePitchClassesOrChangesNothing)
{
    ScratchFolder folder;
    const auto good = folder / "ji.scl", bad = folder / "tritave.scl";
    // A Scala file holds a description, a count and then the degrees, with comment lines led by an
    // exclamation mark. The closing 2/1 is the octave and folds onto pitch class 0.
    ASSERT_TRUE (good.replaceWithText ("! ji\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n"));
    // The last degree here is 3/1 and not an octave, so the scale cannot be folded into twelve
    // pitch classes.
    ASSERT_TRUE (bad.replaceWithText ("Tritave\n2\n3/2\n3/1\n"));
    ScaleEditorPanel panel (host, dark, juce::Colours::red);

    // The bad file goes first, while the scale still has the name and pitch classes the fixture
    // gave it, so any change would show.
    host.scalaFileToChoose = bad;
    panel.importScala();
    EXPECT_EQ (rig.engine->getUserScales().getPitchClasses (dark), 0b000100001011);
    EXPECT_EQ (rig.engine->getUserScales().get (dark).name, "Dark");
    ASSERT_EQ (host.messages.size(), 1u);
    EXPECT_TRUE (host.messages[0].isWarning);
    EXPECT_TRUE (host.messages[0].text.startsWith ("The scale does not repeat at the octave"));

    host.scalaFileToChoose = good;
    panel.importScala();
    EXPECT_EQ (rig.engine->getUserScales().getPitchClasses (dark), ScaleDegrees::pitchClassesOf ({ 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (panel.getNameText(), "Just major");
    ASSERT_EQ (host.messages.size(), 2u);
    EXPECT_FALSE (host.messages[1].isWarning);
    // An equal-tempered third is 400 cents, so 5/4 at 386.3 is off by 13.7. The other two are 5/3
    // and 15/8, off by about 16 and 12 cents, while 9/8, 4/3 and 3/2 stay within 4.
    EXPECT_TRUE (host.messages[1].text.startsWith ("7 degrees; 3 rounded by more than 10 cents: 2 (386.3 cents)"));
}
