#include "ui/main/HeaderComponent.h"

#include "ui/widgets/AppIcon.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>

using KestrineDesign::Palette;

namespace
{
constexpr int kInternalId = 1;
constexpr int kFirstInputId = 2; // menu id of the first MIDI input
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

juce::String withKey (const juce::String& text, juce::juce_wchar key)
{
    return text + " (" + juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons()
           + ")";
}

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
    saveButton.setTooltip (withKey ("Save the set-up", 's'));
    addAndMakeVisible (saveButton);
    loadButton.setButtonText ("Load");
    loadButton.onClick = [this] { runIfSet (onLoad); };
    loadButton.setTooltip (withKey ("Load a set-up", 'o'));
    addAndMakeVisible (loadButton);

    captureButton.setButtonText ("Capture");
    captureButton.onClick = [this] { runIfSet (onCapture); };
    captureButton.setTooltip ("Save the last ten minutes that were played as a MIDI file");
    addAndMakeVisible (captureButton);

    styleLabel (tempoLabel, "global tempo");
    addAndMakeVisible (tempoLabel);

    tempoDisplay.setCaption ("BPM");
    tempoDisplay.setIntegerValue ((int) engine.getTempo());
    addAndMakeVisible (tempoDisplay);

    styleSlider (tempoSlider);
    tempoSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    tempoSlider.setRange (SequencerEngine::kMinTempo, SequencerEngine::kMaxTempo, 1.0);
    tempoSlider.setValue (engine.getTempo(), juce::dontSendNotification);
    tempoSlider.onValueChange = [this] { tempoSliderChanged(); };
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
        { &captureButton, "captureButton" },     { &tempoLabel, "tempoLabel" },
        { &tempoDisplay, "tempoDisplay" },       { &tempoSlider, "tempoSlider" },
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

    auto syncOffsetArea = middle.removeFromRight (kSyncOffsetAreaWidth);
    skip (syncOffsetArea, 8);
    placeNext (syncOffsetArea, syncOffsetLabel, 70, 20);
    skip (syncOffsetArea, 4);
    placeNext (syncOffsetArea, syncOffsetSlider, syncOffsetArea.getWidth(), 34);

    placeNext (middle, clockLabel, 50, 20);
    skip (middle, 4);
    placeNext (middle, clockSourceMenu, 140, 34);
    skip (middle, 8);
    placeNext (middle, syncIndicator, 90, 20);
    skip (middle, 8);
    placeNext (middle, tempoLabel, 90, 20);
    skip (middle, 8);
    placeNext (middle, tempoDisplay, 80, 34);
    skip (middle, 8);
    placeNext (middle, tempoSlider, middle.getWidth(), 34);
}

//==============================================================================================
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
    tempoDisplay.setIntegerValue ((int) value);
}

void HeaderComponent::updateTempoReadout()
{
    // The followed clock's estimate wavers; a change of less than 0.6 BPM is not shown.
    const float tempo = engine.getTempo();

    if (lastShownTempo < 0 || std::abs (tempo - (float) lastShownTempo) >= kTempoHysteresisBpm)
        lastShownTempo = (int) std::round (tempo);

    tempoDisplay.setIntegerValue (lastShownTempo); // repaints only when the number changes
}

void HeaderComponent::updateTempoSliderState()
{
    const bool ownTempo = engine.getClockSource() != ClockSource::MidiClock;
    tempoSlider.setEnabled (ownTempo);
    tempoSlider.setAlpha (ownTempo ? 1.0f : kDisabledAlpha);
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

    if (clockSourceMenu.getNumItems() != inputs.size() + 1)
        return false;

    for (int i = 0; i < inputs.size(); ++i)
        if (clockSourceMenu.getItemText (i + 1) != "MIDI: " + inputs[i].name)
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
    const auto& inputs = session.getClockInputs();
    clockMenuInputs = inputs;

    const auto& followed = session.getFollowedInputId();
    int keep = kInternalId;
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
}

void HeaderComponent::updateSyncIndicator()
{
    if (engine.getClockSource() == ClockSource::MidiClock && session.getClockFollower().isReceivingClock())
    {
        syncBlinkPhase = ! syncBlinkPhase;
        syncIndicator.show (SyncIndicator::synced, syncBlinkPhase);
    }
    else
        syncIndicator.show (engine.isClockLost() ? SyncIndicator::lost : SyncIndicator::idle, false);
}
