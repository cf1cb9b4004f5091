#include "ui/main/TempoReadout.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

TempoReadout::TempoReadout()
{
    display.setCaption ("BPM");
    display.setComponentID ("tempoDisplay");
    addAndMakeVisible (display);
}

void TempoReadout::setEditable (bool shouldBeEditable)
{
    editable = shouldBeEditable;

    if (! editable && isEditing())
        finishEditing (false);
}

void TempoReadout::mouseDoubleClick (const juce::MouseEvent&)
{
    if (editable)
        beginEditing();
}

void TempoReadout::resized()
{
    display.setBounds (getLocalBounds());

    if (field != nullptr)
        field->setBounds (getLocalBounds());
}

void TempoReadout::makeField()
{
    field = std::make_unique<juce::TextEditor>();
    // Three digits at most: every tempo the field accepts, and nothing a number could not read.
    field->setComponentID ("tempoField");
    field->setInputRestrictions (3, "0123456789");
    field->setJustification (juce::Justification::centred);
    field->setFont (KestrineDesign::makeFont (kFieldFontHeight, true));
    field->setColour (juce::TextEditor::backgroundColourId, Palette::background);
    field->setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    field->setColour (juce::TextEditor::outlineColourId, Palette::accentGreen);
    field->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentGreen);
    field->onReturnKey = [this] { finishEditing (true); };
    field->onEscapeKey = [this] { finishEditing (false); };
    field->onFocusLost = [this] { finishEditing (false); };
    field->setBounds (getLocalBounds());
    addChildComponent (*field);
}

void TempoReadout::beginEditing()
{
    if (field == nullptr)
        makeField();

    field->setText (juce::String (display.getIntegerValue()), juce::dontSendNotification);
    field->setVisible (true);
    field->selectAll(); // typing replaces the number shown

    if (field->isShowing())
        field->grabKeyboardFocus();
}

void TempoReadout::finishEditing (bool apply)
{
    if (! isEditing())
        return;

    const auto typed = field->getText().trim();
    field->setVisible (false);

    // The field goes once its own callback (Return, Escape, focus lost) has returned; a field
    // opened again by then is kept.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<TempoReadout> (this)]
        {
            if (safeThis != nullptr && ! safeThis->isEditing())
                safeThis->field.reset();
        });

    // The keys go back to the screen (Space plays), not to the nowhere a hidden field leaves.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (parent->getWantsKeyboardFocus())
        {
            if (parent->isShowing())
                parent->grabKeyboardFocus();
            break;
        }
    }

    if (apply && typed.containsOnly ("0123456789") && typed.isNotEmpty() && onTempoTyped)
        onTempoTyped (juce::jlimit (kMinTypedBpm, kMaxTypedBpm, typed.getIntValue()));
}
