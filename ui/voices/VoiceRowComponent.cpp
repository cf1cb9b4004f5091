/*
 * Edits one voice in a row of controls and shows its steps. A control's callback writes the voice
 * record directly, while devices, the table of scales and restored loops go through the host. The
 * other direction is silent: when the record changes by another path, the controls are set without
 * notification, so showing a value does not store it again. Menu item ids carry the value, shifted
 * so that they start above zero. The scale and lane editors open in boxes that can outlast the
 * row, so their callbacks check that it still exists.
 */
#include "ui/voices/VoiceRowComponent.h"

#include "ui/voices/CcLanePanel.h"
#include "ui/voices/ScaleEditorPanel.h"
#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <algorithm>
#include <utility>

using KestrineDesign::Palette;

namespace
{
constexpr int kInset = 16; // around the layout area, and between columns
constexpr int kLineHeight = 24; // a line of menus or octave sliders
constexpr int kLineGap = 8;
constexpr int kLevelSize = 60; // each level bar is square
constexpr int kLevelGap = 8;
constexpr float kNameFontHeight = 22.0f;
constexpr float kNameKerning = 0.05f;
constexpr float kLabelFontHeight = 13.0f;
constexpr int kNumChannels = 16;

const juce::String kNoDeviceText { "No Device" };

/** The top line of `area` at `top`, `height` high. */
juce::Rectangle<int> lineOf (juce::Rectangle<int> area, int top, int height)
{
    return { area.getX(), top, area.getWidth(), height };
}

// The texts start with channel 1 and are added with ids from 1, so an item's id is the channel
// itself and needs no shift when it is stored.
juce::StringArray channelTexts()
{
    juce::StringArray texts;
    for (int channel = 1; channel <= kNumChannels; ++channel)
        texts.add ("Ch" + juce::String (channel));
    return texts;
}
} // namespace

// Each control gets its first value before its callback, or silently, so that building a row
// leaves the voice as it was. programField is built from voiceColour, so voiceColour has to stay
// declared ahead of it in the class: members are initialised in the order of their declaration.
VoiceRowComponent::VoiceRowComponent (int index, VoiceParameters& v, VoiceEditorHost& h)
    : voiceIndex (index), voice (v), host (h), voiceColour (Palette::getVoiceColour (index)),
      programField (v, h, voiceColour),
      learnable (h.getMidiLearn(), index)
{
    nameLabel.setText ("voice " + juce::String (voiceIndex + 1), juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setFont (KestrineDesign::makeFont (kNameFontHeight).withExtraKerningFactor (kNameKerning));
    nameLabel.setColour (juce::Label::textColourId, voiceColour);
    addAndMakeVisible (nameLabel);

    // Ids are the stored value plus one: division 0 is item 1, and the callback takes the one off
    // again. The root menu below does the same.
    setupMenu (divisionMenu, getDivisionLabels(), voice.division + 1,
               [this] (int id)
               {
                   voice.division = id - 1;
                   host.voiceTimingEdited();
               });
    refreshScaleMenu();
    scaleMenu.onChange = [this] { scaleMenuChanged(); };
    addAndMakeVisible (scaleMenu);
    setupMenu (rootMenu, getRootNoteNames(), voice.rootNote + 1, [this] (int id) { voice.rootNote = id - 1; });

    setupSlider (lengthSlider, 40, 22, 4, 32, voice.sequenceLength);
    lengthSlider.onValueChange = [this]
    {
        // The order matters: the rhythm is fitted to the length just stored, and the button then
        // shows the fitted rhythm rather than one for the old length.
        voice.sequenceLength = (int) lengthSlider.getValue();
        voice.rhythm.fitToLength (voice.sequenceLength);
        rhythmButton.showRhythm();
    };
    setupLabel (lengthLabel, "pattern length", juce::Justification::centredLeft);

    setupLevel (lockControl, lockLabel, "lock", voice.lock, [this] (float x) { voice.lock = x; });
    setupLevel (mutationControl, mutationLabel, "mutation", voice.mutation, [this] (float x) { voice.mutation = x; });
    setupLevel (gateControl, gateLabel, "gate", voice.gateProbability, [this] (float x) { voice.gateProbability = x; });
    setupLevel (humanizeControl, humanizeLabel, "humanize", voice.humanize, [this] (float x) { voice.humanize = x; });
    // Velocity runs from 1 to 127 but the bar from 0 to 1. Velocity 64 gives 63 / 126 = 0.5, and
    // 0.5 gives 1 + 63 = 64 back. The cast drops the fraction, so 127 needs the bar at its very
    // top, and 0 cannot be reached.
    setupLevel (velocityControl, velocityLabel, "velocity", (float) (voice.velocity - 1) / 126.0f,
                [this] (float x) { voice.velocity = 1 + (int) (126.0f * x); });

    setupSlider (octaveMinSlider, 25, 20, 0, 8, voice.octaveMin);
    octaveMinSlider.onValueChange = [this] { octaveChanged (true); };
    setupLabel (octaveMinLabel, "oct min", juce::Justification::centredLeft);
    setupSlider (octaveMaxSlider, 25, 20, 0, 8, voice.octaveMax);
    octaveMaxSlider.onValueChange = [this] { octaveChanged (false); };
    setupLabel (octaveMaxLabel, "oct max", juce::Justification::centredLeft);

    // Building writes nothing: the menu shows what the routing decides, and the voice takes a
    // device found under a new identifier at the next refreshDeviceMenu.
    showDevice (DeviceRouting::decide (voice.midiDeviceID, voice.midiDeviceName, host.getOutputDevices()));
    deviceMenu.onChange = [this] { deviceMenuChanged(); };
    addAndMakeVisible (deviceMenu);

    channelMenu.addItemList (channelTexts(), 1);
    channelMenu.setSelectedId (voice.midiChannel, juce::dontSendNotification);
    channelMenu.onChange = [this] { voice.midiChannel = channelMenu.getSelectedId(); };
    addAndMakeVisible (channelMenu);

    visualizer.setVoice (&voice);
    visualizer.setVoiceColour (voiceColour);
    visualizer.setTooltip (getLoopHistoryTip());
    visualizer.onClick = [this] { showLoopHistory(); };
    // The label takes the mouse itself, so the row listens to it to get its clicks; they arrive in
    // mouseUp.
    nameLabel.addMouseListener (this, false);
    visualizer.setBackdrop (Palette::panel); // the row's face, which paint() fills under it
    addAndMakeVisible (visualizer);

    // The button flips its own state before onClick runs, so the handler just copies the new state
    // to the voice. Solo works the same way.
    muteButton.setClickingTogglesState (true);
    muteButton.setTooltip ("Mute this voice");
    muteButton.setToggleState (voice.isMuted, juce::dontSendNotification);
    muteButton.onClick = [this] { voice.isMuted = muteButton.getToggleState(); };
    addAndMakeVisible (muteButton);

    soloButton.setClickingTogglesState (true);
    soloButton.setTooltip ("Solo this voice");
    soloButton.setToggleState (voice.isSolo, juce::dontSendNotification);
    soloButton.onClick = [this] { voice.isSolo = soloButton.getToggleState(); };
    addAndMakeVisible (soloButton);

    trashButton.setTooltip ("Remove voice");
    trashButton.onClick = [this]
    {
        // The handler usually destroys this row, and with it onRemove: call a copy, touch nothing after.
        if (auto remove = onRemove)
            remove (voiceIndex);
    };
    addAndMakeVisible (trashButton);

    ccButton.setTooltip ("Controller lanes: up to two CC values per step that evolve with the notes");
    ccButton.onClick = [this] { openLaneEditor(); };
    // This also refreshes the visualizer, which has had its voice since the lines above.
    showLanes();
    addAndMakeVisible (ccButton);
    addAndMakeVisible (programField);
    addAndMakeVisible (followsKeys);
    rhythmButton.onRhythmEdited = [this] { visualizer.refresh(); };
    addAndMakeVisible (rhythmButton);
    makeLearnable();
}

// Pairs each learnable control with a function that copies the voice's present value back onto it.
// These functions notify nobody: otherwise showing a value would run the control's own callback
// and store it a second time, for the velocity bar even after a rounding. A control added to the
// row needs the same silent form here, with the same conversion as in the constructor.
void VoiceRowComponent::makeLearnable()
{
    learnable.onFull = [this] { host.showMessage (true, "No New MIDI Binding", LearnableControls::getFullText()); };
    learnable.add (divisionMenu, "division",
                   [this] { divisionMenu.setSelectedId (voice.division + 1, juce::dontSendNotification); });
    learnable.add (scaleMenu, "scale",
                   [this] { scaleMenu.setSelectedId (getScaleItemId(), juce::dontSendNotification); });
    learnable.add (rootMenu, "root",
                   [this] { rootMenu.setSelectedId (voice.rootNote + 1, juce::dontSendNotification); });

    learnable.add (lengthSlider, "length",
                   [this] { lengthSlider.setValue (voice.sequenceLength, juce::dontSendNotification); });
    learnable.add (octaveMinSlider, "octaveMin",
                   [this] { octaveMinSlider.setValue (voice.octaveMin, juce::dontSendNotification); });
    learnable.add (octaveMaxSlider, "octaveMax",
                   [this] { octaveMaxSlider.setValue (voice.octaveMax, juce::dontSendNotification); });
    learnable.add (lockControl, "lock", [this] { lockControl.setValue (voice.lock, false); });
    learnable.add (mutationControl, "mutation", [this] { mutationControl.setValue (voice.mutation, false); });
    learnable.add (gateControl, "gate", [this] { gateControl.setValue (voice.gateProbability, false); });
    learnable.add (humanizeControl, "humanize", [this] { humanizeControl.setValue (voice.humanize, false); });
    // The inverse of the mapping that stores the velocity; the two and the bar's text formatter
    // have to change together.
    learnable.add (velocityControl, "velocity",
                   [this] { velocityControl.setValue ((float) (voice.velocity - 1) / 126.0f, false); });
    learnable.add (muteButton, "mute",
                   [this] { muteButton.setToggleState (voice.isMuted, juce::dontSendNotification); });
    learnable.add (soloButton, "solo",
                   [this] { soloButton.setToggleState (voice.isSolo, juce::dontSendNotification); });
    // The control registered is the button inside the toggle, while showing the value goes through
    // the toggle as a whole.
    learnable.add (followsKeys.getButton(), "followsKeys", [this] { followsKeys.show(); });
}

VoiceRowComponent::~VoiceRowComponent() = default;

juce::String VoiceRowComponent::getAbsentDeviceText (const juce::String& name) { return name + " (not connected)"; }

// An empty text gets no item but still uses up its id, so that ids keep matching positions in
// `texts`: "a", "", "c" become items 1 and 3. The callback is attached after the first selection
// and receives the id, not the value.
void VoiceRowComponent::setupMenu (KestrineDesign::CompactMenu& menu, const juce::StringArray& texts, int initialId,
                                   std::function<void (int)> callback)
{
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].isNotEmpty())
            menu.addItem (texts[i], i + 1);

    menu.setSelectedId (initialId, juce::dontSendNotification);
    // The lambda refers to the very menu that holds it, so the reference lasts as long as the
    // callback can run.
    menu.onChange = [&menu, store = std::move (callback)] { store (menu.getSelectedId()); };
    addAndMakeVisible (menu);
}

void VoiceRowComponent::setupSlider (juce::Slider& slider, int textBoxWidth, int textBoxHeight, double min, double max,
                                     int value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, textBoxWidth, textBoxHeight);
    // The range goes before the value, because a slider limits a value to the range it has at that
    // moment. The step of 1.0 keeps values whole, so the casts to int in the callbacks lose
    // nothing.
    slider.setRange (min, max, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setColour (juce::Slider::trackColourId, Palette::panel);
    slider.setColour (juce::Slider::thumbColourId, voiceColour);
    slider.setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

void VoiceRowComponent::setupLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (KestrineDesign::makeFont (kLabelFontHeight));
    label.setColour (juce::Label::textColourId, Palette::textSecondary);
    label.setJustificationType (justification);
    addAndMakeVisible (label);
}

// Sets up a bar from 0 to 1 with its caption. `store` receives the bar's raw position, so a
// parameter with another range has to convert in its own callback and, as velocity does, in the
// formatter.
void VoiceRowComponent::setupLevel (KestrineDesign::ScaleControl& control, juce::Label& label,
                                    const juce::String& caption, float initial, std::function<void (float)> store)
{
    control.setRange (0.0f, 1.0f);
    control.setValue (initial, false);
    control.setFillColour (voiceColour);

    if (&control == &velocityControl)
    {
        // Shows the number that would be stored instead of the position: 0.5 reads 64. The value
        // was set before this formatter was in place, so the text has to be made again.
        control.textFormatter = [] (float x) { return juce::String (1 + (int) (126.0f * x)); };
        control.updateText();
    }

    control.onValueChange = std::move (store);
    addAndMakeVisible (control);
    setupLabel (label, caption, juce::Justification::centred);
}

// Stores the slider that moved and pushes the other bound along if they would cross: with a range
// of 2 to 4, moving the minimum to 6 gives 6 to 6. A minimum moved to 3 leaves the maximum alone.
void VoiceRowComponent::octaveChanged (bool minimumMoved)
{
    // The voice leaves the editor with octaveMin <= octaveMax: the other slider follows, silently.
    if (minimumMoved)
    {
        voice.octaveMin = (int) octaveMinSlider.getValue();
        if (voice.octaveMin > voice.octaveMax)
        {
            // The fields are atomic, and one atomic cannot be assigned to another, hence the
            // explicit load.
            voice.octaveMax = voice.octaveMin.load();
            // Silent, or this slider's callback would call octaveChanged again for the other
            // bound.
            octaveMaxSlider.setValue (voice.octaveMax, juce::dontSendNotification);
        }
    }
    else
    {
        voice.octaveMax = (int) octaveMaxSlider.getValue();
        if (voice.octaveMax < voice.octaveMin)
        {
            voice.octaveMin = voice.octaveMax.load();
            octaveMinSlider.setValue (voice.octaveMin, juce::dontSendNotification);
        }
    }
}

//==============================================================================================
int VoiceRowComponent::getScaleItemId() const
{
    // Read once into a local, so that the test and the id use the same slot. A slot of 0 or more
    // wins over `scale`; with -1 the built-in scale counts, and scale 0 is item 1.
    const int slot = voice.userScale;
    return slot >= 0 ? slot + kFirstUserScaleItemId : voice.scale + 1;
}

// Fills the menu anew with the built-in scales, the set-up's own scales and the two commands, then
// selects the voice's scale. Clearing and selecting are silent, so scaleMenuChanged does not take
// the refill for a choice. It must run after the voice's `userScale` is up to date, since the
// selection is read from there.
void VoiceRowComponent::refreshScaleMenu()
{
    scaleMenu.clear (juce::dontSendNotification);
    const auto& names = getScaleNames();
    for (int i = 0; i < names.size(); ++i)
        scaleMenu.addItem (names[i], i + 1);

    const auto& scales = host.getUserScales();
    const auto used = scales.getUsedSlots();
    scaleMenu.addSeparator();
    // The id comes from the slot and not from the position in the list: with slots 0 and 2 in use
    // the ids are kFirstUserScaleItemId and two more. Deleting one scale thus leaves the ids of
    // the others as they were.
    for (auto slot : used)
        scaleMenu.addItem (scales.get (slot).name, slot + kFirstUserScaleItemId);

    scaleMenu.addSeparator();
    scaleMenu.addItem (juce::String::fromUTF8 ("New scale\xe2\x80\xa6"), kNewScaleItemId);
    scaleMenu.addItem (juce::String::fromUTF8 ("Edit scales\xe2\x80\xa6"), kEditScalesItemId);
    scaleMenu.setItemEnabled (kEditScalesItemId, ! used.empty());
    scaleMenu.setSelectedId (getScaleItemId(), juce::dontSendNotification);
}

// Sorts the chosen id into one of the set-up's scales, a built-in scale or a command. The two
// kinds of scale are stored and done with; a command first puts the selection back and then opens
// the editor, for a new scale after adding it.
void VoiceRowComponent::scaleMenuChanged()
{
    const int id = scaleMenu.getSelectedId();

    if (id >= kFirstUserScaleItemId && id < kFirstUserScaleItemId + UserScales::kMaxScales)
    {
        // The slot first: a step in between still plays a scale, Chromatic or the new one.
        voice.userScale = id - kFirstUserScaleItemId;
        // While a slot is set, `scale` lies beneath it unused by the menu. Keeping it at Chromatic
        // means that the voice falls back to Chromatic once the slot is taken away.
        voice.scale = kChromaticScale;
        return;
    }

    if (id >= 1 && id <= getScaleNames().size())
    {
        // The other way round from above: the slot still wins while `scale` is written, and the
        // new built-in scale counts from the moment the slot is -1.
        voice.scale = id - 1;
        voice.userScale = -1;
        return;
    }

    // The two commands are no scale: the menu goes back to the voice's.
    scaleMenu.setSelectedId (getScaleItemId(), juce::dontSendNotification);

    if (id == kEditScalesItemId)
    {
        // On a built-in scale the slot is -1, and the panel then opens on the first scale there
        // is. The command is disabled while there is none.
        openScaleEditor (voice.userScale);
        return;
    }

    if (id != kNewScaleItemId)
        return;

    // A new scale starts as the voice's own, so that a few toggles make it different.
    const auto pitchClasses = [this]
    {
        // Turns the degrees into a mask where bit i stands for i semitones above the root:
        // intervals 0, 4 and 7 give 1 + 16 + 128 = 145. A repeated interval sets the same bit
        // again and changes nothing.
        const auto degrees = voice.getScaleDegrees (&host.getUserScales());
        std::uint16_t mask = 0;
        for (int i = 0; i < degrees.count; ++i)
            mask = (std::uint16_t) (mask | (1u << degrees.intervals[(size_t) i]));
        return mask;
    }();
    // The same name can be passed each time, since the host gives the scale a name that is not
    // taken.
    const int slot = host.addUserScale ("Scale", pitchClasses);

    // With no slot left nothing has to be undone: the voice is untouched and the menu already
    // shows its scale again.
    if (slot < 0)
    {
        host.showMessage (true, "No New Scale",
                          "A set-up holds at most " + juce::String (UserScales::kMaxScales) + " scales.");
        return;
    }

    voice.userScale = slot;
    voice.scale = kChromaticScale;
    // After the two writes, so that the refreshed menu finds the new slot and selects it, and
    // before the editor opens, so that the menu already lists the scale.
    scalesEdited();
    openScaleEditor (slot);
}

// With a callback set, its owner refreshes the menus, because other rows list the same scales. A
// row used on its own refreshes just its own menu.
void VoiceRowComponent::scalesEdited()
{
    if (onScalesEdited)
        onScalesEdited();
    else
        refreshScaleMenu();
}

void VoiceRowComponent::openScaleEditor (int slot)
{
    auto panel = std::make_unique<ScaleEditorPanel> (host, slot, voiceColour);
    // The box owns the panel and can stay open while the list makes its rows anew, so the callback
    // holds a SafePointer, which turns null when the row is destroyed.
    panel->onScalesEdited = [safeThis = juce::Component::SafePointer<VoiceRowComponent> (this)]
    {
        if (safeThis != nullptr)
            safeThis->scalesEdited();
    };
    host.showPanel (std::move (panel), scaleMenu.getScreenBounds());
}

// Lists the controllers of the enabled lanes on the button: lanes on controllers 1 and 74 read "CC
// 1 74". A text still equal to "CC" means that no lane is on, and the button stays grey.
void VoiceRowComponent::showLanes()
{
    juce::String text = "CC";
    for (size_t lane = 0; lane < voice.ccLanes.size(); ++lane)
        if (voice.ccLanes[lane].enabled)
            text << " " << voice.ccLanes[lane].controller.load();

    ccButton.setButtonText (text);
    ccButton.setColour (juce::TextButton::textColourOffId, text == "CC" ? Palette::textSecondary : voiceColour);
    visualizer.refresh();
}

void VoiceRowComponent::openLaneEditor()
{
    auto panel = std::make_unique<CcLanePanel> (voice, host, voiceColour);
    panel->onLanesEdited = [safeThis = juce::Component::SafePointer<VoiceRowComponent> (this)]
    {
        if (safeThis != nullptr)
            safeThis->showLanes();
    };
    host.showPanel (std::move (panel), ccButton.getScreenBounds());
}

//==============================================================================================
juce::String VoiceRowComponent::getLoopHistoryTip()
{
    return "Click to get back one of the last loops this voice played";
}

// Opens the menu of past loops at the step display, or at the name when the display has no room.
// The loops are copied into the callback, so the index chosen later refers to the same list the
// menu was made from. Without an openMenu function nothing happens.
void VoiceRowComponent::showLoopHistory()
{
    if (! openMenu)
        return;

    auto& target = stepDisplayHasRoom() ? static_cast<juce::Component&> (visualizer) : nameLabel;
    const auto loops = host.getLoopHistory (voice);

    // A choice brings back the loop as pictured, whatever the voice played while the menu was open.
    openMenu (LoopHistoryMenu::make (loops, voiceColour, voice.velocity), target,
              [safeThis = juce::Component::SafePointer<VoiceRowComponent> (this), loops] (int itemId)
              {
                  const auto choice = LoopHistoryMenu::choiceOf (itemId);
                  // The row is checked first, since the rest reads through it, and restoreLoop
                  // comes last, since it alone changes the voice. The count runs from 1 for the
                  // newest loop, so loop 1 is element 0; numbers outside the list are dropped.
                  if (safeThis == nullptr || choice.loopsAgo < 1 || choice.loopsAgo > (int) loops.size()
                      || ! safeThis->host.restoreLoop (safeThis->voice, loops[(size_t) choice.loopsAgo - 1]))
                      return;

                  // Kept: the sliders show lock and mutation where they hold it, and take them back.
                  if (choice.keep)
                  {
                      // Both the record and the bars are written, because setting a bar with
                      // `false` does not run the callback that would store the value.
                      safeThis->voice.lock = 1.0f;
                      safeThis->voice.mutation = 0.0f;
                      safeThis->lockControl.setValue (1.0f, false);
                      safeThis->mutationControl.setValue (0.0f, false);
                  }
                  // The restored loop may differ in length and rhythm from what the controls show,
                  // so they are read from the voice again.
                  safeThis->lengthSlider.setValue (safeThis->voice.sequenceLength, juce::dontSendNotification);
                  safeThis->rhythmButton.showRhythm();
                  safeThis->visualizer.refresh();
              });
}

void VoiceRowComponent::mouseUp (const juce::MouseEvent& e)
{
    // The row's own mouse events arrive here too, hence the test for the label. A drag does not
    // count as a click, and while the step display has room the history opens from there instead.
    if (e.eventComponent == &nameLabel && e.mouseWasClicked() && ! stepDisplayHasRoom())
        showLoopHistory();
}

//==============================================================================================
void VoiceRowComponent::refreshDeviceMenu()
{
    showDevice (host.refreshVoiceDevice (voice));
}

// Builds the items the menu should have, compares them with those it has, and refills it if they
// differ. The routing decides what is selected; the stored name and identifier serve to describe a
// device that is away.
void VoiceRowComponent::showDevice (const DeviceRouting::Decision& decision)
{
    juce::StringArray texts { kNoDeviceText };
    juce::Array<int> ids { kNoDeviceItemId };

    const auto devices = host.getOutputDevices();
    for (int k = 0; k < devices.size(); ++k)
    {
        if (devices[k].name.isNotEmpty())
        {
            texts.add (devices[k].name);
            // The id holds the device's index in the host's list, which deviceMenuChanged uses to
            // find it again. A nameless device gets no item but keeps its index, so in a list of
            // "A", "" and "B" the last one has id kFirstDeviceItemId + 2.
            ids.add (k + kFirstDeviceItemId);
        }
    }

    const auto away = decision.kind == DeviceRouting::Kind::away;
    const auto awayName = voice.midiDeviceName.isNotEmpty() ? voice.midiDeviceName : voice.midiDeviceID;
    const auto absentText = getAbsentDeviceText (awayName);

    if (away)
    {
        texts.add (absentText);
        ids.add (kAbsentDeviceItemId);
    }

    const auto wantedId = away               ? kAbsentDeviceItemId
                          : decision.plays() ? decision.index + kFirstDeviceItemId
                                             : kNoDeviceItemId;
    // The decision may point at a device that got no item, such as a nameless one; the menu then
    // shows "No Device" instead of selecting an id it does not hold.
    const auto shownId = ids.contains (wantedId) ? wantedId : kNoDeviceItemId;

    // The housekeeping shows the device every 2 s: a menu that already shows it is left alone, so a
    // quiet screen repaints nothing.
    if (! menuShows (texts, ids, shownId))
    {
        // Only the user's choices reach deviceMenuChanged: filling the menu notifies nobody.
        deviceMenu.clear (juce::dontSendNotification);
        for (int i = 0; i < texts.size(); ++i)
            deviceMenu.addItem (texts[i], ids[i]);
        deviceMenu.setSelectedId (shownId, juce::dontSendNotification);
    }

    // The menu is too narrow for most names with " (not connected)": closed, it shows the name
    // alone in the warning colour; the list and the tooltip show it whole.
    deviceMenu.setTooltip (away ? absentText : juce::String());
    deviceMenu.setClosedText (away ? awayName : juce::String(), Palette::accentRed);
}

// The counts are compared first, which makes the loop's indexes valid for both lists. Ids alone
// would not do: when two devices swap places the ids stay the same and just the texts move.
bool VoiceRowComponent::menuShows (const juce::StringArray& texts, const juce::Array<int>& ids, int selectedId) const
{
    if (deviceMenu.getNumItems() != texts.size() || deviceMenu.getSelectedId() != selectedId)
        return false;

    for (int i = 0; i < texts.size(); ++i)
        if (deviceMenu.getItemText (i) != texts[i] || deviceMenu.getItemId (i) != ids[i])
            return false;

    return true;
}

void VoiceRowComponent::deviceMenuChanged()
{
    const auto id = deviceMenu.getSelectedId();

    if (id == kAbsentDeviceItemId)
        return; // the voice keeps the device it waits for

    if (id == kNoDeviceItemId)
    {
        host.setVoiceDevice (voice, {}, {});
        return; // the output the voice used stays open in the pool
    }

    const auto devices = host.getOutputDevices();
    const auto k = id - kFirstDeviceItemId;
    // The outputs are listed afresh here and may be fewer than when the menu was filled. An index
    // past the end gives an empty device, which the host stores as "No Device".
    const auto device = k >= 0 && k < devices.size() ? devices[k] : juce::MidiDeviceInfo();

    // A chosen device is stored with its current name; the engine opens it.
    host.setVoiceDevice (voice, device.identifier, device.name);
}

//==============================================================================================
void VoiceRowComponent::resized()
{
    // Columns are cut off `area` from the left, then the buttons from the right, and the step
    // display gets what remains. Each cut takes at most what is left, so in a narrow row the later
    // controls shrink to nothing instead of overlapping. The order of the cuts is therefore the
    // order of priority.
    auto area = getLocalBounds().reduced (kInset);
    const auto top = area.getY();

    auto nameColumn = area.removeFromLeft (nameColumnWidth);
    nameLabel.setBounds (nameColumn.removeFromTop (30));
    nameColumn.removeFromTop (kLineGap);
    rhythmButton.setBounds (nameColumn.removeFromTop (kLineHeight).withTrimmedRight (kLineGap));

    area.removeFromLeft (kInset);
    auto pattern = area.removeFromLeft (patternColumnWidth);
    auto line1 = pattern.removeFromTop (kLineHeight);
    // The tops and heights of the two lines are kept so that the output column and the buttons
    // line up with the menus. In a row 150 px high they start at 16 and 16 + 24 + 8 = 48.
    const auto line1Top = line1.getY();
    const auto line1Height = line1.getHeight(); // less than a line in a row too short for it
    divisionMenu.setBounds (line1.removeFromLeft (75));
    line1.removeFromLeft (kLineGap);
    scaleMenu.setBounds (line1.removeFromLeft (140));
    pattern.removeFromTop (kLineGap);
    auto line2 = pattern.removeFromTop (kLineHeight);
    const auto line2Top = line2.getY();
    const auto line2Height = line2.getHeight();
    rootMenu.setBounds (line2.removeFromLeft (60));
    line2.removeFromLeft (kLineGap);
    followsKeys.setBounds (line2.removeFromLeft (FollowsKeysToggle::kWidth));
    pattern.removeFromTop (kLineGap);
    lengthSlider.setBounds (pattern.removeFromTop (26).removeFromLeft (220));
    pattern.removeFromTop (4);
    lengthLabel.setBounds (pattern.removeFromTop (18).removeFromLeft (220));

    area.removeFromLeft (kInset);
    // Five bars and the four gaps between them take 5 * 60 + 4 * 8 = 332 px. In a narrower column
    // the last bars would be cut down.
    auto levels = area.removeFromLeft (levelsColumnWidth);
    auto barLine = levels.removeFromTop (kLevelSize);
    levels.removeFromTop (4);
    const auto labelLine = levels.removeFromTop (20);

    const std::pair<KestrineDesign::ScaleControl*, juce::Label*> bars[] = {
        { &lockControl, &lockLabel },         { &mutationControl, &mutationLabel }, { &gateControl, &gateLabel },
        { &humanizeControl, &humanizeLabel }, { &velocityControl, &velocityLabel },
    };
    for (const auto& [control, label] : bars)
    {
        if (control != &lockControl)
            barLine.removeFromLeft (kLevelGap);
        control->setBounds (barLine.removeFromLeft (kLevelSize));
        label->setBounds (control->getX(), labelLine.getY(), control->getWidth(), labelLine.getHeight());
    }

    area.removeFromLeft (kInset);
    const auto output = area.removeFromLeft (outputColumnWidth);
    auto deviceLine = lineOf (output, line1Top, line1Height);
    deviceMenu.setBounds (deviceLine.removeFromLeft (130));
    deviceLine.removeFromLeft (4);
    channelMenu.setBounds (deviceLine.removeFromLeft (75));
    auto octaveLine = lineOf (output, line2Top, line2Height);
    octaveMinSlider.setBounds (octaveLine.removeFromLeft (100));
    octaveLine.removeFromLeft (4);
    octaveMaxSlider.setBounds (octaveLine.removeFromLeft (100));
    // The labels' line takes what the column has left below the sliders.
    const auto octaveLabelTop = juce::jmin (line2Top + line2Height + 4, output.getBottom());
    // In a row 150 px high the labels start at 48 + 24 + 4 = 76 and the column ends at 134, so
    // they get their full 18 px. In a lower row the top stops at the column's end and the height
    // shrinks to 0, not below.
    const auto octaveLabelHeight = juce::jmin (18, output.getBottom() - octaveLabelTop);
    octaveMinLabel.setBounds (lineOf (octaveMinSlider.getBounds(), octaveLabelTop, octaveLabelHeight));
    octaveMaxLabel.setBounds (lineOf (octaveMaxSlider.getBounds(), octaveLabelTop, octaveLabelHeight));

    area.removeFromLeft (kInset);
    // The extra 54 px hold the bin: a gap of 16, its width of 22, and 16 left free at its right.
    const auto buttons = area.removeFromRight (buttonsColumnWidth + 54);
    muteButton.setBounds (buttons.getX(), line1Top, 30, line1Height);
    soloButton.setBounds (buttons.getX() + 34, line1Top, 30, line1Height);
    trashButton.setBounds (buttons.getX() + buttonsColumnWidth + 16, top, 22, 22);
    ccButton.setBounds (buttons.getX(), line2Top, buttonsColumnWidth + 16 + 22, line2Height); // under M, S and the bin
    programField.setBounds (ccButton.getBounds().translated (0, kLineHeight + kLineGap));

    // A sliver of steps says nothing: below a legible width the display goes and the name opens
    // the history instead.
    const int displayWidth = area.getWidth() - 20;
    // The display starts 16 px into the remaining area and is 20 px narrower than it, which leaves
    // 4 px before the buttons.
    visualizer.setBounds (area.getX() + 16, top + 8,
                          displayWidth >= MiniVoiceVisualizer::kMinLegibleWidth ? displayWidth : 0,
                          juce::jmax (0, area.getHeight() - 8));

    // Without room for the step display its loop history opens from the voice's name.
    nameLabel.setTooltip (stepDisplayHasRoom() ? juce::String() : getLoopHistoryTip());
    nameLabel.setMouseCursor (stepDisplayHasRoom() ? juce::MouseCursor::NormalCursor
                                                   : juce::MouseCursor::PointingHandCursor);
}

void VoiceRowComponent::paint (juce::Graphics& g)
{
    g.setColour (Palette::panel);
    KestrineDesign::FlatDrawing::fillFace (g, getLocalBounds());
    KestrineDesign::FlatDrawing::strokeOutline (g, getLocalBounds(), Palette::getOutline());

    // Each separator lies 8 px inside the right edge of its column.
    const auto lineHeight = juce::jmax (0, getHeight() - 2 * kInset);
    auto x = nameColumnWidth + 8;
    g.setColour (Palette::getOutline());
    // Each pass draws first and then moves on by the width of the next column and its gap. The
    // closing 0 is no column: it gives the loop a fourth pass, which draws the line after the
    // output column.
    for (const auto width : { patternColumnWidth, levelsColumnWidth, outputColumnWidth, 0 })
    {
        g.fillRect (x, kInset, 1, lineHeight);
        x += width + kInset;
    }
}
