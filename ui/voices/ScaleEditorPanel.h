#pragma once

#include "ui/voices/VoiceEditorHost.h"
#include "ui/widgets/CompactMenu.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The small panel that edits the set-up's own scales: which scale (a menu of them), its name, its
    pitch classes as 12 toggles laid out like one keyboard octave from the root, Delete, and
    "Import .scl…". Every change goes to the host at once. A scale keeps at least one pitch class:
    the last toggle on stays on. Deleting a scale sends the voices on it to Chromatic, and a box
    says which.

    Message thread only; the host must outlive the panel (the box that shows it owns it). */
class ScaleEditorPanel final : public juce::Component
{
public:
    static constexpr int kWidth = 320, kHeight = 186;
    static constexpr int kFirstScaleItemId = 1; // the scale in slot s has id s + 1

    /** Edits the scale in `slot` (or the first there is, when `slot` is empty). */
    ScaleEditorPanel (VoiceEditorHost& host, int slot, juce::Colour accent);

    /** Called after a scale was added, renamed, deleted or imported, so that menus follow. */
    std::function<void()> onScalesEdited;

    /** The slot being edited; -1 once the set-up has no scale left. */
    int getSlot() const noexcept { return slot; }

    /** Shows the scale in `slot` (nothing for an empty slot). */
    void showScale (int newSlot);

    /** What the toggles, Delete, the name and the import do (public for tests without a mouse). */
    void togglePitchClass (int semitone);
    void rename (const juce::String& name);
    void deleteScale();
    void importScala();

    /** Whether the toggle of `semitone` (0..11 above the root) is on. */
    bool isPitchClassOn (int semitone) const { return keys[(size_t) semitone].getToggleState(); }
    juce::String getNameText() const { return nameEditor.getText(); }
    juce::String getStatusText() const { return status.getText(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void refreshChooser();
    void applyImport (const ImportedScale& imported);
    static bool isBlackKey (int semitone);

    VoiceEditorHost& host;
    const juce::Colour accent;
    int slot = -1;

    KestrineDesign::CompactMenu chooser;
    KestrineDesign::FlatButton deleteButton { "Delete" };
    juce::TextEditor nameEditor;
    std::array<juce::TextButton, 12> keys;
    KestrineDesign::FlatButton importButton { juce::String::fromUTF8 ("Import .scl\xe2\x80\xa6") };
    juce::Label status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleEditorPanel)
};
