#pragma once

#include "ui/widgets/ValueDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The header's tempo readout: the whole-number tempo with its "BPM" caption, which the user may
    also type into. A double-click opens a text field over the number, holding it selected; Return
    hands what was typed to onTempoTyped (a whole number, limited to 20..300 BPM), Escape or leaving
    the field cancels. Wheel events pass on to the parent, which moves the tempo with them.
    The field exists only while it is open: a JUCE text field, even hidden, keeps its caret's
    timer and the desktop's pointer polling (for its global mouse listener) running for as long as
    it lives. Message thread only.
*/
class TempoReadout final : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int kMinTypedBpm = 20, kMaxTypedBpm = 300;
    static constexpr float kFieldFontHeight = 24.0f;

    TempoReadout();

    /** A tempo typed and confirmed with Return, within 20..300 BPM. */
    std::function<void (int bpm)> onTempoTyped;

    /** Shows `bpm` as the readout's whole number (repaints only when it changes). */
    void setIntegerValue (int bpm) { display.setIntegerValue (bpm); }
    int getIntegerValue() const noexcept { return display.getIntegerValue(); }

    /** Whether a double-click opens the text field; turning it off closes an open one unapplied. */
    void setEditable (bool shouldBeEditable);
    /** True while the text field is open. */
    bool isEditing() const { return field != nullptr && field->isVisible(); }
    /** Whether the text field exists (it goes soon after it closes). */
    bool hasField() const noexcept { return field != nullptr; }

    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void resized() override;

private:
    void makeField();
    void beginEditing();
    void finishEditing (bool apply);

    KestrineDesign::ValueDisplay display;
    std::unique_ptr<juce::TextEditor> field;
    bool editable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoReadout)
};
