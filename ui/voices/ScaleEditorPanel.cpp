/*
 * Edits the set-up's own scales: choosing one, naming it, switching its twelve pitch classes on a
 * small keyboard, importing a Scala file into it or deleting it. The scales belong to the host;
 * the panel remembers only the slot it shows, -1 when there is none, and each action works on that
 * slot. Changes go to the host first, and the controls are then set from the result. A rename, a
 * delete or a successful import shows a scale afresh through showScale() and then calls
 * onScalesEdited.
 */
#include "ui/voices/ScaleEditorPanel.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
constexpr int kMargin = 8;
constexpr int kLineHeight = 24;
constexpr int kWhiteKeyWidth = 40;
constexpr int kBlackKeyWidth = 26;
constexpr int kKeysHeight = 72;
constexpr int kWhiteKeys = 7;

const juce::StringArray kKeyNames { "1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7" };
} // namespace

// Semitones count from the scale's root, which sits where C does on a piano, whatever note the
// root is.
bool ScaleEditorPanel::isBlackKey (int semitone)
{
    return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

ScaleEditorPanel::ScaleEditorPanel (VoiceEditorHost& h, int s, juce::Colour a) : host (h), accent (a)
{
    // Item ids are slots moved up by kFirstScaleItemId; taking it off again gives the slot.
    chooser.onChange = [this] { showScale (chooser.getSelectedId() - kFirstScaleItemId); };
    addAndMakeVisible (chooser);

    deleteButton.setTooltip ("Delete this scale: the voices on it play Chromatic");
    deleteButton.onClick = [this] { deleteScale(); };
    addAndMakeVisible (deleteButton);

    nameEditor.setInputRestrictions (UserScales::kMaxNameLength);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, Palette::panel);
    nameEditor.setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    nameEditor.setColour (juce::TextEditor::outlineColourId, Palette::getOutline());
    nameEditor.onReturnKey = [this] { rename (nameEditor.getText()); };
    // Return and leaving the field both rename. If the focus goes after Return, the text already
    // equals the stored name and rename() does nothing.
    nameEditor.onFocusLost = [this] { rename (nameEditor.getText()); };
    addAndMakeVisible (nameEditor);

    // White keys first, so that the black ones lie on top of them.
    for (int pass = 0; pass < 2; ++pass)
        for (int semitone = 0; semitone < 12; ++semitone)
        {
            // The first pass takes the seven white keys, the second the five black ones.
            if (isBlackKey (semitone) != (pass == 1))
                continue;

            auto& key = keys[(size_t) semitone];
            const bool black = isBlackKey (semitone);
            // The black keys are too narrow for a name: their tooltips give it.
            key.setButtonText (black ? juce::String() : kKeyNames[semitone]);
            key.setTooltip (kKeyNames[semitone] + ": " + juce::String (semitone) + (semitone == 1 ? " semitone" : " semitones") + " above the root");
            key.setColour (juce::TextButton::buttonColourId, black ? Palette::background : Palette::textSecondary);
            key.setColour (juce::TextButton::buttonOnColourId, accent);
            key.setColour (juce::TextButton::textColourOffId, black ? Palette::textSecondary : Palette::background);
            key.setColour (juce::TextButton::textColourOnId, Palette::background);
            key.onClick = [this, semitone] { togglePitchClass (semitone); };
            addAndMakeVisible (key);
        }

    importButton.setTooltip ("Read a Scala scale file (.scl) into this scale, each degree on its nearest semitone");
    importButton.onClick = [this] { importScala(); };
    addAndMakeVisible (importButton);

    status.setFont (KestrineDesign::makeFont (12.0f));
    status.setColour (juce::Label::textColourId, Palette::textSecondary);
    status.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (status);

    const auto& scales = host.getUserScales();
    const auto used = scales.getUsedSlots();
    // Starts on the slot asked for if it is in use, otherwise on the first used one, or on -1 when
    // there are no scales.
    showScale (scales.isUsed (s) ? s : (used.empty() ? -1 : used.front()));
    setSize (kWidth, kHeight);
}

void ScaleEditorPanel::refreshChooser()
{
    // Silent, as is the selection below: showScale() calls this and is itself the chooser's
    // handler, so a notification would lead back into it.
    chooser.clear (juce::dontSendNotification);
    const auto& scales = host.getUserScales();

    for (auto used : scales.getUsedSlots())
        chooser.addItem (scales.get (used).name, used + kFirstScaleItemId);

    chooser.setSelectedId (slot + kFirstScaleItemId, juce::dontSendNotification);
}

// Makes `newSlot` the edited one and sets every control from it. A slot not in use becomes -1,
// which disables the controls and explains why in the status line.
void ScaleEditorPanel::showScale (int newSlot)
{
    const auto& scales = host.getUserScales();
    slot = scales.isUsed (newSlot) ? newSlot : -1;
    const auto scale = scales.get (slot);
    const bool editing = slot >= 0;

    // Needs the new slot, which it selects in the rebuilt list; rebuilding also picks up a changed
    // name.
    refreshChooser();
    nameEditor.setText (scale.name, juce::dontSendNotification);

    for (int semitone = 0; semitone < 12; ++semitone)
    {
        // Bit n of the mask is the pitch class n semitones above the root. A major scale has bits
        // 0, 2, 4, 5, 7, 9 and 11, which is 0xAB5.
        keys[(size_t) semitone].setToggleState ((scale.pitchClasses & (1u << semitone)) != 0,
                                                juce::dontSendNotification);
        keys[(size_t) semitone].setEnabled (editing);
    }

    for (juce::Component* part : { (juce::Component*) &chooser, (juce::Component*) &deleteButton,
                                   (juce::Component*) &nameEditor, (juce::Component*) &importButton })
        part->setEnabled (editing);

    status.setText (editing ? juce::String() : juce::String ("The set-up has no scales of its own."),
                    juce::dontSendNotification);
}

void ScaleEditorPanel::togglePitchClass (int semitone)
{
    if (slot < 0 || semitone < 0 || semitone >= 12)
        return;

    const auto old = host.getUserScales().getPitchClasses (slot);
    // Exclusive-or flips just this key's bit: a major triad is 0x091 (bits 0, 4 and 7), and
    // pressing b3 (bit 3, 0x008) gives 0x099. Pressing it again gives 0x091 back.
    const auto mask = (std::uint16_t) (old ^ (1u << semitone));

    if (! host.setUserScalePitchClasses (slot, mask))
    {
        // The last pitch class stays: a scale of nothing would play nothing.
        keys[(size_t) semitone].setToggleState (true, juce::dontSendNotification);
        status.setText ("A scale keeps at least one pitch class.", juce::dontSendNotification);
        return;
    }

    // The key lights by the mask the host accepted, not by what the click did to the button.
    keys[(size_t) semitone].setToggleState ((mask & (1u << semitone)) != 0, juce::dontSendNotification);
    status.setText ({}, juce::dontSendNotification);
}

void ScaleEditorPanel::rename (const juce::String& name)
{
    // An unchanged name stops here, so merely leaving the field does not count as an edit.
    if (slot < 0 || name == host.getUserScales().get (slot).name)
        return;

    host.renameUserScale (slot, name);
    showScale (slot); // the name as made unique
    if (onScalesEdited)
        onScalesEdited();
}

void ScaleEditorPanel::deleteScale()
{
    if (slot < 0)
        return;

    // Taken before the delete, because the message below still needs the name.
    const auto name = host.getUserScales().get (slot).name;
    // The host returns the indices of the voices that were on the scale. They count from 0 and are
    // shown from 1: 0 and 2 read "voice 1, voice 3 now play Chromatic". With no such voice there
    // is no message.
    const auto fellBack = host.deleteUserScale (slot);

    if (! fellBack.empty())
    {
        juce::StringArray voices;
        for (auto index : fellBack)
            voices.add ("voice " + juce::String (index + 1));

        host.showMessage (false, "Scale Deleted",
                          "\"" + name + "\" is deleted: " + voices.joinIntoString (", ")
                              + (fellBack.size() == 1 ? " now plays" : " now play") + " Chromatic.");
    }

    // The shown slot is gone, so the panel moves to the first one left; after the last scale it
    // shows -1 and greys out.
    const auto used = host.getUserScales().getUsedSlots();
    showScale (used.empty() ? -1 : used.front());

    if (onScalesEdited)
        onScalesEdited();
}

void ScaleEditorPanel::importScala()
{
    if (slot < 0)
        return;

    // The result comes through a callback, and the panel may have been closed by then; the
    // SafePointer makes that case do nothing.
    host.importScalaFile ([safeThis = juce::Component::SafePointer<ScaleEditorPanel> (this)] (const ImportedScale& imported)
                          {
                              if (safeThis != nullptr)
                                  safeThis->applyImport (imported);
                          });
}

void ScaleEditorPanel::applyImport (const ImportedScale& imported)
{
    // The test for `accepted` comes first, so a rejected file does not reach the scale. Either
    // failure leaves before the rename, and the scale keeps its name.
    if (! imported.accepted || ! host.setUserScalePitchClasses (slot, imported.pitchClasses))
    {
        host.showMessage (true, "Import Failed", imported.text);
        return;
    }

    // The file's description becomes the name; without one the old name stays. This precedes
    // showScale(), so that the chooser and the name field show the new name.
    if (imported.description.isNotEmpty())
        host.renameUserScale (slot, imported.description);

    showScale (slot);
    host.showMessage (false, "Scale Imported", imported.text);

    if (onScalesEdited)
        onScalesEdited();
}

void ScaleEditorPanel::paint (juce::Graphics& g) { g.fillAll (Palette::background); }

void ScaleEditorPanel::resized()
{
    auto area = getLocalBounds().reduced (kMargin);

    auto line1 = area.removeFromTop (kLineHeight);
    deleteButton.setBounds (line1.removeFromRight (70));
    line1.removeFromRight (kMargin);
    chooser.setBounds (line1);

    area.removeFromTop (kMargin);
    nameEditor.setBounds (area.removeFromTop (kLineHeight));

    area.removeFromTop (kMargin);
    const auto keyArea = area.removeFromTop (kKeysHeight);
    // Centres the seven white keys, 7 * 40 = 280 pixels, in the width there is.
    const int left = keyArea.getX() + (keyArea.getWidth() - kWhiteKeys * kWhiteKeyWidth) / 2;
    // Counts the white keys placed so far, and so gives the left edge of the next one.
    int white = 0;

    for (int semitone = 0; semitone < 12; ++semitone)
    {
        if (isBlackKey (semitone))
        {
            // Between the white key before it and the one after.
            const int x = left + white * kWhiteKeyWidth - kBlackKeyWidth / 2;
            // b2 follows one white key, so it starts at left + 40 - 13 = left + 27 and its 26
            // pixels straddle the edge at 40. Half the height leaves the lower part of the white
            // keys free to click.
            keys[(size_t) semitone].setBounds (x, keyArea.getY(), kBlackKeyWidth, keyArea.getHeight() / 2);
        }
        else
        {
            // Two pixels less than the key's step leave a gap that separates neighbouring white
            // keys.
            keys[(size_t) semitone].setBounds (left + white * kWhiteKeyWidth, keyArea.getY(), kWhiteKeyWidth - 2,
                                               keyArea.getHeight());
            ++white;
        }
    }

    area.removeFromTop (kMargin);
    auto line4 = area.removeFromTop (kLineHeight);
    importButton.setBounds (line4.removeFromLeft (110));
    line4.removeFromLeft (kMargin);
    status.setBounds (line4);
}
