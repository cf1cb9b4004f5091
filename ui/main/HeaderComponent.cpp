#include "ui/main/HeaderComponent.h"

#include "sync/TempoGrid.h"
#include "ui/main/ClockInSection.h"
#include "ui/main/LinkSection.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>

using KestrineDesign::Palette;

namespace
{
constexpr int kInternalId = 1;
constexpr int kLinkId = 2;       // the Link session
constexpr int kFirstInputId = 3; // menu id of the first MIDI input
constexpr int kFixedSources = 2; // Internal and Link, before the inputs
const juce::Colour kLabelColour { 0xFFAAAAAA };
const juce::Colour kSliderTrack { 0xFF2C2C2C };
const juce::Colour kSliderBackground { 0x4C4A4A4A };

void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, kLabelColour);
    label.setFont (KestrineDesign::makeFont (HeaderComponent::kLabelFontHeight));
}

void styleSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setColour (juce::Slider::trackColourId, kSliderTrack);
    slider.setColour (juce::Slider::thumbColourId, Palette::accentGreen);
    slider.setColour (juce::Slider::backgroundColourId, kSliderBackground);
}

juce::String keyText (int command) { return HeaderComponent::keyFor (command).getTextDescriptionWithIcons(); }

juce::String withKey (const juce::String& text, int command) { return text + " (" + keyText (command) + ")"; }

/** Cuts the next `width` pixels off the left of `row` (fewer when less is left) and gives them,
    `height` high from the row's top, to `component`. */
void placeNext (juce::Rectangle<int>& row, juce::Component& component, int width, int height)
{
    auto slot = row.removeFromLeft (width);
    component.setBounds (slot.withHeight (juce::jmin (height, slot.getHeight())));
}

void skip (juce::Rectangle<int>& row, int gap) { row.removeFromLeft (gap); }

void runIfSet (const std::function<void()>& action)
{
    if (action)
        action();
}
} // namespace

//==============================================================================================
HeaderComponent::HeaderComponent (Session& s, ScreenDialogs& d) : session (s), engine (s.getEngine()), dialogs (d)
{
    playButton.setButtonText ("Play");
    playButton.onClick = [this] { togglePlay(); };
    playButton.setColour (juce::TextButton::buttonColourId, Palette::accentGreen);
    playButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    playButton.setTooltip ("Play / Pause (Space)");
    addAndMakeVisible (playButton);

    stopButton.setButtonText ("Stop");
    stopButton.onClick = [this] { stopTransport(); };
    stopButton.setTooltip ("Stop; playing starts again from the first step");
    addAndMakeVisible (stopButton);

    saveButton.setButtonText ("Save");
    saveButton.onClick = [this] { runIfSet (onSave); };
    saveButton.setTooltip (withKey ("Save the set-up", saveCommand));
    addAndMakeVisible (saveButton);
    loadButton.setButtonText ("Load");
    loadButton.onClick = [this] { runIfSet (onLoad); };
    loadButton.setTooltip (withKey ("Load a set-up", loadCommand));
    addAndMakeVisible (loadButton);

    captureButton.setButtonText ("Capture");
    captureButton.onClick = [this] { runIfSet (onCapture); };
    captureButton.setTooltip (withKey ("Save the last ten minutes that were played as a MIDI file", captureCommand));
    addAndMakeVisible (captureButton);

    syncButton.setButtonText ("Sync");
    syncButton.onClick = [this] { runIfSet (onSync); };
    syncButton.setTooltip (withKey ("MIDI clock out to other devices", syncCommand));
    addAndMakeVisible (syncButton);

    styleLabel (tempoLabel, "global tempo");
    addAndMakeVisible (tempoLabel);

    tempoReadout.setIntegerValue ((int) TempoGrid::playingTempo (engine.getTempo()));
    tempoReadout.onTempoTyped = [this] (int bpm) { applyTempo (bpm); };
    tempoReadout.setTooltip ("Double-click to type a tempo (20 to 300 BPM); the wheel moves it 1 BPM a notch");
    addAndMakeVisible (tempoReadout);

    styleSlider (tempoSlider);
    tempoSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    tempoSlider.setRange (SequencerEngine::kMinTempo, SequencerEngine::kMaxTempo, 1.0);
    tempoSlider.setValue (engine.getTempo(), juce::dontSendNotification);
    tempoSlider.onValueChange = [this] { tempoSliderChanged(); };
    // The slider's own wheel step is a share of its range (8 BPM here); the header moves 1 instead.
    tempoSlider.setScrollWheelEnabled (false);
    tempoSlider.setTooltip ("Drag to set the tempo, Ctrl+drag for fine steps; the wheel moves it 1 BPM a notch");
    addAndMakeVisible (tempoSlider);

    styleLabel (syncOffsetLabel, "sync offset");
    syncOffsetLabel.setTooltip ("Fine-tune alignment of outgoing notes vs. the incoming MIDI clock. Negative values "
                                "fire notes earlier to compensate for MIDI output latency.");
    addAndMakeVisible (syncOffsetLabel);

    styleSlider (syncOffsetSlider);
    syncOffsetSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 22);
    syncOffsetSlider.setRange (SequencerEngine::kMinSyncOffsetMs, SequencerEngine::kMaxSyncOffsetMs, 1.0);
    syncOffsetSlider.setTextValueSuffix (" ms");
    syncOffsetSlider.setValue (engine.getSyncOffsetMs(), juce::dontSendNotification);
    syncOffsetSlider.onValueChange = [this]
    {
        engine.setSyncOffsetMs (juce::jlimit (SequencerEngine::kMinSyncOffsetMs, SequencerEngine::kMaxSyncOffsetMs,
                                              (float) syncOffsetSlider.getValue()));
    };
    syncOffsetSlider.setTooltip ("Drag to adjust. Typical values: 0 to -10 ms.");
    addAndMakeVisible (syncOffsetSlider);

    showSyncOffsetControls (false);

    clockSourceMenu.addItem ("Internal", kInternalId);
    clockSourceMenu.addItem ("Link", kLinkId);
    clockSourceMenu.setSelectedId (kInternalId, juce::dontSendNotification);
    clockSourceMenu.onChange = [this] { clockSourceChanged(); };
    addAndMakeVisible (clockSourceMenu);

    styleLabel (clockLabel, "clock");
    addAndMakeVisible (clockLabel);
    addAndMakeVisible (syncIndicator);

    // Each control's id is its member's name; tests and the screen's users find them by it.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &playButton, "playButton" },           { &stopButton, "stopButton" },
        { &saveButton, "saveButton" },           { &loadButton, "loadButton" },
        { &captureButton, "captureButton" },     { &syncButton, "syncButton" },
        { &tempoLabel, "tempoLabel" },           { &tempoReadout, "tempoReadout" },
        { &tempoSlider, "tempoSlider" },
        { &syncOffsetLabel, "syncOffsetLabel" }, { &syncOffsetSlider, "syncOffsetSlider" },
        { &clockSourceMenu, "clockSourceMenu" }, { &clockLabel, "clockLabel" },
        { &syncIndicator, "syncIndicator" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    refreshClockSources();
}

//==============================================================================================
void HeaderComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    drawAppIcon (g, (float) kInsetX, (float) kTransportTop, (float) kIconSize);

    const int inner = juce::jmax (getWidth() - 2 * kInsetX, 0);
    const int iconRoom = juce::jmin (inner, 40);
    g.setColour (Palette::accentGreen);
    g.setFont (KestrineDesign::makeFont (kTitleFontHeight, true));
    g.drawText ("Zendrel", kInsetX + iconRoom, 0, inner - iconRoom, kHeight, juce::Justification::centredLeft, true);
}

void HeaderComponent::resized()
{
    const auto header = getLocalBounds();
    auto content = header.reduced (kInsetX, kInsetY);

    // Left: the painted icon and title. Right: the transport and file buttons. Between them the
    // middle area, which is squeezed first when the window is narrow.
    content.removeFromLeft (kTitleAreaWidth);
    skip (content, kTitleGap);

    auto transport = content.removeFromRight (kTransportWidth).withTop (header.getY() + kTransportTop);
    placeNext (transport, playButton, 70, kButtonHeight);
    skip (transport, 8);
    placeNext (transport, stopButton, 70, kButtonHeight);
    skip (transport, 24);
    placeNext (transport, saveButton, 70, kButtonHeight);
    skip (transport, 8);
    placeNext (transport, loadButton, transport.getWidth(), kButtonHeight);

    auto middle = content.removeFromLeft (kMiddleMaxWidth);

    // What is left of the content is the free part; its right edge is the play button's left.
    const bool captureFits = content.getWidth() >= kCaptureMinFreeWidth;
    captureButton.setVisible (captureFits);
    captureButton.setBounds (captureFits
                                 ? juce::Rectangle<int> (content.getRight() - kCaptureGap - kCaptureWidth,
                                                         header.getY() + kTransportTop, kCaptureWidth, kButtonHeight)
                                 : juce::Rectangle<int>());

    const bool syncFits = content.getWidth() >= kSyncMinFreeWidth;
    syncButton.setVisible (syncFits);
    syncButton.setBounds (syncFits ? captureButton.getBounds().translated (-(kCaptureGap + kSyncWidth), 0)
                                   : juce::Rectangle<int>());

    // The hidden sync offset leaves its slot to the tempo group (on the internal clock a narrow
    // window would otherwise starve the tempo readout and slider of all width); once the middle
    // area is at its full width nothing moves either way.
    const int tempoGroupWidth = syncOffsetSlider.isVisible()
                                    ? juce::jmax (0, middle.getWidth() - kSyncOffsetAreaWidth)
                                    : juce::jmin (kTempoGroupWidth, middle.getWidth());
    auto tempoGroup = middle.withWidth (tempoGroupWidth);

    auto syncOffsetArea = middle.removeFromRight (kSyncOffsetAreaWidth);
    skip (syncOffsetArea, 8);
    placeNext (syncOffsetArea, syncOffsetLabel, 70, 20);
    skip (syncOffsetArea, 4);
    placeNext (syncOffsetArea, syncOffsetSlider, syncOffsetArea.getWidth(), 34);

    placeNext (tempoGroup, clockLabel, 50, 20);
    skip (tempoGroup, 4);
    placeNext (tempoGroup, clockSourceMenu, 140, 34);
    skip (tempoGroup, 8);
    placeNext (tempoGroup, syncIndicator, 90, 20);
    skip (tempoGroup, 8);
    placeNext (tempoGroup, tempoLabel, 90, 20);
    skip (tempoGroup, 8);
    placeNext (tempoGroup, tempoReadout, 80, 34);
    skip (tempoGroup, 8);
    placeNext (tempoGroup, tempoSlider, tempoGroup.getWidth(), 34);
}

//==============================================================================================
juce::PopupMenu HeaderComponent::makeCommandMenu() const
{
    const auto item = [] (const juce::String& text, int id, const juce::String& key)
    {
        juce::PopupMenu::Item entry (text);
        entry.itemID = id;
        entry.shortcutKeyDescription = key;
        return entry;
    };

    juce::PopupMenu menu;
    menu.addItem (item (engine.isPlaying() ? "Pause" : "Play", playCommand, keyFor (playCommand).getTextDescription()));
    menu.addItem (item ("Stop", stopCommand, {}));
    menu.addSeparator();
    menu.addItem (item ("Save...", saveCommand, keyText (saveCommand)));
    menu.addItem (item ("Load...", loadCommand, keyText (loadCommand)));
    menu.addItem (item ("Capture...", captureCommand, keyText (captureCommand)));
    menu.addItem (item ("Sync...", syncCommand, keyText (syncCommand)));
    return menu;
}

juce::KeyPress HeaderComponent::keyFor (int command)
{
    const auto shifted = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

    switch (command)
    {
        case playCommand: return juce::KeyPress (juce::KeyPress::spaceKey);
        case saveCommand: return juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0);
        case loadCommand: return juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0);
        case captureCommand: return juce::KeyPress ('c', shifted, 0);
        case syncCommand: return juce::KeyPress ('k', shifted, 0);
        default: return {};
    }
}

int HeaderComponent::commandForKey (const juce::KeyPress& key)
{
    for (const int command : { playCommand, saveCommand, loadCommand, captureCommand, syncCommand })
        if (key == keyFor (command))
            return command;

    return 0;
}

void HeaderComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    makeCommandMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                     [safeThis = juce::Component::SafePointer<HeaderComponent> (this)] (int id)
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->runCommand (id);
                                     });
}

void HeaderComponent::runCommand (int id)
{
    switch (id)
    {
        case playCommand: togglePlay(); break;
        case stopCommand: stopTransport(); break;
        case saveCommand: runIfSet (onSave); break;
        case loadCommand: runIfSet (onLoad); break;
        case captureCommand: runIfSet (onCapture); break;
        case syncCommand: runIfSet (onSync); break;
        default: break;
    }
}

void HeaderComponent::updatePlayButton()
{
    playButton.setButtonText (engine.isPlaying() ? "Pause" : "Play");

    if (onTransportShown)
        onTransportShown (engine.isPlaying());
}

void HeaderComponent::togglePlay()
{
    if (engine.isPlaying())
        engine.stop();
    else
        engine.start();

    updatePlayButton();
}

void HeaderComponent::stopTransport()
{
    engine.stop();
    updatePlayButton();
}

void HeaderComponent::tempoSliderChanged()
{
    const auto value = tempoSlider.getValue();
    engine.setTempo ((float) value);
    tempoReadout.setIntegerValue ((int) value);
}

void HeaderComponent::applyTempo (double bpm)
{
    // The slider limits it to its range and whole numbers; the engine takes the slider's value even
    // when that equals the slider's old one (a file's tempo may lie beyond the slider's range).
    tempoSlider.setValue (bpm, juce::dontSendNotification);
    tempoSliderChanged();
}

void HeaderComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto* over = event.originalComponent;
    const bool overTempo = over == &tempoSlider || over == &tempoReadout || tempoReadout.isParentOf (over);

    if (! overTempo || ! tempoSlider.isEnabled())
        return;

    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    int notches = 0;

    if (wheel.isSmooth)
    {
        smoothWheelTravel += delta;
        notches = (int) (smoothWheelTravel / kSmoothWheelNotch);
        smoothWheelTravel -= (float) notches * kSmoothWheelNotch;
    }
    else
    {
        // A notched wheel's event is one notch, whatever distance the system gives it.
        notches = delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
    }

    if (notches != 0)
        applyTempo (tempoSlider.getValue() + notches * kWheelStepBpm);
}

void HeaderComponent::updateTempoReadout()
{
    // The followed clock's estimate wavers; a change of less than 0.6 BPM is not shown. A file's
    // tempo may lie anywhere (1e18, infinity, 0): the readout shows what plays, 0..1000, which
    // also keeps the conversion to a whole number defined.
    const float tempo = TempoGrid::playingTempo (engine.getTempo());

    if (lastShownTempo < 0 || std::abs (tempo - (float) lastShownTempo) >= kTempoHysteresisBpm)
        lastShownTempo = (int) std::round (tempo);

    tempoReadout.setIntegerValue (lastShownTempo); // repaints only when the number changes

    // On a Link session a peer may move the tempo: the slider follows, unless it is being dragged.
    if (engine.getClockSource() == ClockSource::Link && ! tempoSlider.isMouseButtonDown())
        tempoSlider.setValue (engine.getTempo(), juce::dontSendNotification);
}

void HeaderComponent::updateTempoSliderState()
{
    const bool ownTempo = engine.getClockSource() != ClockSource::MidiClock;
    tempoSlider.setEnabled (ownTempo);
    tempoSlider.setAlpha (ownTempo ? 1.0f : kDisabledAlpha);
    tempoReadout.setEditable (ownTempo);
}

void HeaderComponent::showEngineSettings()
{
    tempoSlider.setValue (engine.getTempo(), juce::dontSendNotification);
    syncOffsetSlider.setValue (engine.getSyncOffsetMs(), juce::dontSendNotification);
    updatePlayButton();
    lastShownTempo = -1;
    updateTempoReadout();
}

//==============================================================================================
bool HeaderComponent::clockMenuMatches() const
{
    const auto& inputs = session.getClockInputs();

    if (clockSourceMenu.getNumItems() != inputs.size() + kFixedSources)
        return false;

    for (int i = 0; i < inputs.size(); ++i)
        if (clockSourceMenu.getItemText (i + kFixedSources) != "MIDI: " + inputs[i].name)
            return false;

    // Same names, but the chosen input itself may have gone (another one took its name).
    const int chosen = clockSourceMenu.getSelectedId() - kFirstInputId;
    return ! juce::isPositiveAndBelow (chosen, clockMenuInputs.size())
           || session.isClockInputListed (clockMenuInputs[chosen].identifier);
}

void HeaderComponent::refreshClockSources()
{
    if (clockMenuMatches())
        return;

    ++clockMenuRebuilds;
    rebuildingClockMenu = true;

    // The clear's asynchronous change notification arrives after the rebuild: clockSourceChanged
    // then applies the kept selection, or the internal clock when the followed input has gone (the
    // session has fallen back to it already).
    clockSourceMenu.clear (juce::sendNotificationAsync);
    clockSourceMenu.addItem ("Internal", kInternalId);
    clockSourceMenu.addItem ("Link", kLinkId);
    const auto& inputs = session.getClockInputs();
    clockMenuInputs = inputs;

    const auto& followed = session.getFollowedInputId();
    int keep = engine.getClockSource() == ClockSource::Link ? kLinkId : kInternalId;
    for (int i = 0; i < inputs.size(); ++i)
    {
        clockSourceMenu.addItem ("MIDI: " + inputs[i].name, i + kFirstInputId);

        if (followed.isNotEmpty() && inputs[i].identifier == followed)
            keep = i + kFirstInputId;
    }

    clockSourceMenu.setSelectedId (keep, juce::dontSendNotification);
    rebuildingClockMenu = false;
}

void HeaderComponent::clockSourceChanged()
{
    if (rebuildingClockMenu)
        return;

    const int selected = clockSourceMenu.getSelectedId();

    if (selected == kInternalId)
    {
        session.useInternalClock();
        showSyncOffsetControls (false);
        lastShownTempo = -1;
        return;
    }

    if (selected == kLinkId)
    {
        session.followLink();
        showSyncOffsetControls (true); // they move our notes against the session's beat
        lastShownTempo = -1;
        return;
    }

    const int index = selected - kFirstInputId;
    if (! juce::isPositiveAndBelow (index, clockMenuInputs.size()))
        return;

    const auto chosen = clockMenuInputs[index];

    switch (session.followInput (chosen.identifier))
    {
        case Session::Following::opened:
            showSyncOffsetControls (true);
            lastShownTempo = -1;
            break;

        case Session::Following::failed:
            dialogs.showMessageBox (juce::MessageBoxIconType::WarningIcon, "MIDI Input Error",
                                    "Failed to open MIDI input device: " + chosen.name);
            clockSourceMenu.setSelectedId (kInternalId, juce::dontSendNotification);
            break;

        case Session::Following::kept:
        case Session::Following::notListed: // the next rebuild removes it
            break;
    }
}

void HeaderComponent::showSyncOffsetControls (bool shouldShow)
{
    syncOffsetLabel.setVisible (shouldShow);
    syncOffsetSlider.setVisible (shouldShow);
    resized(); // the tempo group's width depends on it
}

void HeaderComponent::updateSyncIndicator (const ClockHealth& health)
{
    if (const int peers = engine.getNumSessionPeers(); peers >= 0)
    {
        syncIndicator.show (SyncIndicator::linked, peers > 0);
        syncIndicator.setTooltip (LinkSection::describePeers (peers));
        return;
    }

    if (engine.getClockSource() == ClockSource::MidiClock && session.getClockFollower().isReceivingClock())
    {
        syncBlinkPhase = ! syncBlinkPhase;
        syncIndicator.show (SyncIndicator::synced, syncBlinkPhase);
    }
    else
        syncIndicator.show (engine.isClockLost() ? SyncIndicator::lost : SyncIndicator::idle, false);

    syncIndicator.setTooltip (ClockInSection::describeInOneLine (health));
}
