#include "ui/main/MainComponent.h"

#include "midi/JuceMidiDevices.h"
#include "platform/DocumentsFolder.h"
#include "ui/main/NativeDialogs.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"
#include "update/WallClock.h"

#include <algorithm>
#include <cmath>
#include <random>

using KestrineDesign::Palette;

namespace
{
constexpr int kInternalId = 1;
constexpr int kFirstInputId = 2; // menu id of the first MIDI input
const juce::Colour kLabelColour { 0xFFAAAAAA };
const juce::Colour kSliderTrack { 0xFF2C2C2C };
const juce::Colour kSliderBackground { 0x4C4A4A4A };

MIDIOutputPool& refreshed (MIDIOutputPool& pool)
{
    pool.refreshDevices();
    return pool;
}

void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, kLabelColour);
    label.setFont (KestrineDesign::makeFont (MainComponent::kLabelFontHeight));
}

void styleSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setColour (juce::Slider::trackColourId, kSliderTrack);
    slider.setColour (juce::Slider::thumbColourId, Palette::accentGreen);
    slider.setColour (juce::Slider::backgroundColourId, kSliderBackground);
}

/** Cuts the next `width` pixels off the left of `row` (fewer when less is left) and gives them,
    `height` high from the row's top, to `component`. */
void placeNext (juce::Rectangle<int>& row, juce::Component& component, int width, int height)
{
    auto slot = row.removeFromLeft (width);
    component.setBounds (slot.withHeight (juce::jmin (height, slot.getHeight())));
}

void skip (juce::Rectangle<int>& row, int gap) { row.removeFromLeft (gap); }
} // namespace

//==============================================================================================
MainComponent::Services MainComponent::Services::forProgram()
{
    static JuceMidiDevices devices;

    return { devices,
             SystemClock::get(),
             SequencerEngine::TimerMode::realTime,
             std::random_device {}(),
             VersionChecker::getBuiltInReleaseInfoUrl(),
             VersionChecker::getApplicationVersion(),
             WallClock::get(),
             NativeDialogs::get() };
}

//==============================================================================================
MainComponent::MainComponent (const Services& services)
    : midiDevices (services.midiDevices),
      dialogs (services.dialogs),
      versionChecker (services.releaseInfoUrl, services.currentVersion, services.calendarClock),
      capture (services.clock),
      outputPool (services.midiDevices),
      engine (refreshed (outputPool), services.clock, services.seed, services.timerMode),
      versionBanner (versionChecker),
      clockSync (services.clock)
{
    setSize (kWidth, kHeight + getBannerHeight());
    getLookAndFeel().setColour (juce::ResizableWindow::backgroundColourId, Palette::background);

    playButton.setButtonText ("Play");
    playButton.onClick = [this] { playButtonClicked(); };
    playButton.setColour (juce::TextButton::buttonColourId, Palette::accentGreen);
    playButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    playButton.setTooltip ("Play / Pause (Space)");
    addAndMakeVisible (playButton);

    stopButton.setButtonText ("Stop");
    stopButton.onClick = [this] { stopButtonClicked(); };
    stopButton.setTooltip ("Stop; playing starts again from the first step");
    addAndMakeVisible (stopButton);

    saveButton.setButtonText ("Save");
    saveButton.onClick = [this] { saveConfiguration(); };
    saveButton.setTooltip ("Save the set-up ("
                           + juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons()
                           + ")");
    addAndMakeVisible (saveButton);
    loadButton.setButtonText ("Load");
    loadButton.onClick = [this] { loadConfiguration(); };
    loadButton.setTooltip ("Load a set-up ("
                           + juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons()
                           + ")");
    addAndMakeVisible (loadButton);

    engine.setCaptureRecorder (&capture);
    captureButton.setButtonText ("Capture");
    captureButton.onClick = [this] { saveCapture(); };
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

    // The follower calls these on the MIDI input thread; the play button is updated on the
    // message thread, and not at all once the screen is gone.
    auto postPlayButtonUpdate = [safeThis = juce::Component::SafePointer<MainComponent> (this)]
    {
        juce::MessageManager::callAsync (
            [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->updatePlayButton();
            });
    };
    clockSync.onStart = [this, postPlayButtonUpdate]
    {
        engine.start();
        engine.resetStepPositions();
        postPlayButtonUpdate();
    };
    clockSync.onStop = [this, postPlayButtonUpdate]
    {
        engine.stop();
        postPlayButtonUpdate();
    };
    clockSync.onClockTick = [this] (int tick) { engine.handleClockTick (tick); };
    clockSync.onClockMessage = [this] (const juce::MidiMessage& message) { engine.forwardClockMessage (message); };
    engine.setClockFollower (&clockSync);

    refreshClockSources();
    addAndMakeVisible (voiceList);

    versionChecker.addListener (this);
    addChildComponent (versionBanner);

    const std::pair<juce::Component*, const char*> ids[] = {
        { &versionBanner, "versionBanner" },     { &playButton, "playButton" },
        { &stopButton, "stopButton" },           { &saveButton, "saveButton" },
        { &loadButton, "loadButton" },           { &tempoLabel, "tempoLabel" },
        { &tempoDisplay, "tempoDisplay" },       { &tempoSlider, "tempoSlider" },
        { &syncOffsetLabel, "syncOffsetLabel" }, { &syncOffsetSlider, "syncOffsetSlider" },
        { &clockSourceMenu, "clockSourceMenu" }, { &clockLabel, "clockLabel" },
        { &syncIndicator, "syncIndicator" },     { &voiceList, "voiceList" },
        { &captureButton, "captureButton" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    setWantsKeyboardFocus (true);
    keepKeyboardFocusOnScreen (*this);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    resized();
    warnIfNoMidiOutputs();
    startTimer (kHousekeepingIntervalMs);
}

MainComponent::~MainComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    versionChecker.removeListener (this);
    stopTimer();
    closeMidiInput();
    clockSync.onStart = nullptr;
    clockSync.onStop = nullptr;
    clockSync.onClockTick = nullptr;
    clockSync.onClockMessage = nullptr;
    engine.stop();
    fileChooser.reset();
}

//==============================================================================================
int MainComponent::getBannerHeight() const
{
    return versionChecker.getStatus() != (int) UpdateStatus::none ? VersionBanner::kHeight : 0;
}

void MainComponent::paint (juce::Graphics& g)
{
    const int top = getBannerHeight();

    g.fillAll (Palette::background);
    g.setColour (Palette::background);
    g.fillRect (0, top, getWidth(), kHeaderHeight);

    drawAppIcon (g, (float) kHeaderInsetX, (float) (top + kTransportTop), (float) kIconSize);

    const int inner = juce::jmax (getWidth() - 2 * kHeaderInsetX, 0);
    const int iconRoom = juce::jmin (inner, 40);
    g.setColour (Palette::accentGreen);
    g.setFont (KestrineDesign::makeFont (kTitleFontHeight, true));
    g.drawText ("Zendrel", kHeaderInsetX + iconRoom, top, inner - iconRoom, kHeaderHeight,
                juce::Justification::centredLeft, true);
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    const int top = getBannerHeight();
    versionBanner.setBounds (top > 0 ? area.removeFromTop (top) : juce::Rectangle<int>());

    const auto header = area.removeFromTop (kHeaderHeight);
    auto content = header.reduced (kHeaderInsetX, kHeaderInsetY);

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

    area.removeFromTop (kListGap);
    voiceList.setBounds (area);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
        playButtonClicked();
    else if (key == juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0))
        saveConfiguration();
    else if (key == juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0))
        loadConfiguration();
    else
        return false;

    return true;
}

void MainComponent::keepKeyboardFocusOnScreen (juce::Component& root)
{
    // A click on a control that does not want the focus hands it to the screen. Text boxes are
    // made while they are edited and keep their keys.
    for (auto* child : root.getChildren())
    {
        if (dynamic_cast<juce::TextEditor*> (child) == nullptr)
            child->setWantsKeyboardFocus (false);

        keepKeyboardFocusOnScreen (*child);
    }
}

void MainComponent::globalFocusChanged (juce::Component* focusedComponent)
{
    // The keys belong to the screen. Take the focus back when a control of the screen has it (a
    // voice row's, made after the walk above), when the window itself took it (as it does when
    // it is activated), or when nobody has it (a text box or a message box went away). A text box
    // being edited keeps it.
    if (! wantsFocusBack (focusedComponent))
        return;

    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            // Only while our window has the system's focus: never pull it away from another program.
            auto* peer = safeThis != nullptr ? safeThis->getPeer() : nullptr;

            if (peer != nullptr && peer->isFocused() && safeThis->isShowing()
                && safeThis->wantsFocusBack (juce::Component::getCurrentlyFocusedComponent()))
                safeThis->grabKeyboardFocus();
        });
}

bool MainComponent::wantsFocusBack (juce::Component* focusedComponent) const
{
    if (focusedComponent == nullptr)
        return true;

    if (focusedComponent == this || dynamic_cast<juce::TextEditor*> (focusedComponent) != nullptr)
        return false;

    return isParentOf (focusedComponent) || focusedComponent->isParentOf (this);
}

//==============================================================================================
void MainComponent::updatePlayButton()
{
    playButton.setButtonText (engine.isPlaying() ? "Pause" : "Play");
    voiceList.setPlaying (engine.isPlaying());
}

void MainComponent::playButtonClicked()
{
    if (engine.isPlaying())
        engine.stop();
    else
        engine.start();

    updatePlayButton();
}

void MainComponent::stopButtonClicked()
{
    engine.stop();
    updatePlayButton();
}

void MainComponent::tempoSliderChanged()
{
    const auto value = tempoSlider.getValue();
    engine.setTempo ((float) value);
    tempoDisplay.setIntegerValue ((int) value);
}

//==============================================================================================
juce::String MainComponent::getNoMidiOutputsText()
{
    const juce::String intro = "No MIDI output devices detected.\n\n"
                               "You can either connect a hardware MIDI device or create a virtual MIDI port.\n\n";
    const juce::String outro = "\n\nAfter setting up a port, select it in each voice's device dropdown.";

#if JUCE_MAC
    const juce::String steps = "To create a virtual MIDI port on macOS:\n"
                               "1. Open the Audio MIDI Setup app (found in /Applications/Utilities/)\n"
                               "2. From the Window menu, choose Show MIDI Studio\n"
                               "3. Double-click the IAC Driver and check \"Device is online\"\n"
                               "4. Add one or more ports using the + button";
#elif JUCE_WINDOWS
    const juce::String steps = "To create a virtual MIDI port on Windows:\n"
                               "1. Install a virtual MIDI cable driver (for example loopMIDI)\n"
                               "2. Open it and add a port using the + button\n"
                               "3. Choose the same port as the MIDI input of your synthesizer or DAW";
#else
    const juce::String steps = "To create a virtual MIDI port on Linux:\n"
                               "1. Load the kernel's virtual MIDI module: sudo modprobe snd-virmidi\n"
                               "2. Connect one of its ports to your synthesizer, for example with aconnect\n"
                               "Or start a software synthesizer that offers a MIDI input (such as FluidSynth or "
                               "Qsynth): it appears in the device list as a port of its own.";
#endif

    return intro + steps + outro;
}

void MainComponent::warnIfNoMidiOutputs()
{
    if (! outputPool.getAvailableDevices().isEmpty())
        return;

    // Shown once the window is up: a box opened while the window is still being built would lie
    // under it.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                safeThis->dialogs.showMessageBox (juce::MessageBoxIconType::InfoIcon, "No MIDI Devices Found",
                                                  getNoMidiOutputsText());
        });
}

//==============================================================================================
void MainComponent::timerCallback()
{
    outputPool.refreshDevices();
    for (const auto& row : voiceList.getRows())
        row->refreshDeviceMenu();
    engine.refreshClockOutputs(); // a clock output's device that returned gets clock again
    refreshClockSources();
    updateSyncIndicator();
    updateTempoReadout();
    updateTempoSliderState();
}

void MainComponent::updateTempoReadout()
{
    // The followed clock's estimate wavers; a change of less than 0.6 BPM is not shown.
    const float tempo = engine.getTempo();

    if (lastShownTempo < 0 || std::abs (tempo - (float) lastShownTempo) >= kTempoHysteresisBpm)
        lastShownTempo = (int) std::round (tempo);

    tempoDisplay.setIntegerValue (lastShownTempo); // repaints only when the number changes
}

void MainComponent::updateTempoSliderState()
{
    const bool ownTempo = engine.getClockSource() != ClockSource::MidiClock;
    tempoSlider.setEnabled (ownTempo);
    tempoSlider.setAlpha (ownTempo ? 1.0f : kDisabledAlpha);
}

void MainComponent::updateStatusChanged (int)
{
    setSize (getWidth(), kHeight + getBannerHeight());
    resized();
    repaint();
}

//==============================================================================================
bool MainComponent::clockMenuMatches (const juce::Array<juce::MidiDeviceInfo>& inputs) const
{
    if (clockSourceMenu.getNumItems() != inputs.size() + 1)
        return false;

    for (int i = 0; i < inputs.size(); ++i)
        if (clockSourceMenu.getItemText (i + 1) != "MIDI: " + inputs[i].name)
            return false;

    // Same names, but the followed input itself may have gone (another one took its name).
    return followedInputId.isEmpty()
           || std::any_of (inputs.begin(), inputs.end(),
                           [this] (const auto& input) { return input.identifier == followedInputId; });
}

void MainComponent::refreshClockSources()
{
    const auto inputs = midiDevices.getAvailableInputs();

    if (clockMenuMatches (inputs))
        return;

    ++clockMenuRebuilds;
    rebuildingClockMenu = true;

    // The clear's asynchronous change notification arrives after the rebuild: clockSourceChanged
    // then applies the kept selection, or the internal clock when the followed input has gone.
    clockSourceMenu.clear (juce::sendNotificationAsync);
    clockSourceMenu.addItem ("Internal", kInternalId);
    clockMenuInputs = inputs;

    int keep = kInternalId;
    for (int i = 0; i < inputs.size(); ++i)
    {
        clockSourceMenu.addItem ("MIDI: " + inputs[i].name, i + kFirstInputId);

        if (followedInputId.isNotEmpty() && inputs[i].identifier == followedInputId)
            keep = i + kFirstInputId;
    }

    clockSourceMenu.setSelectedId (keep, juce::dontSendNotification);
    rebuildingClockMenu = false;
}

void MainComponent::clockSourceChanged()
{
    if (rebuildingClockMenu)
        return;

    const int selected = clockSourceMenu.getSelectedId();

    if (selected == kInternalId)
    {
        switchToInternalClock();
        return;
    }

    const int index = selected - kFirstInputId;
    if (! juce::isPositiveAndBelow (index, clockMenuInputs.size()))
        return;

    const auto chosen = clockMenuInputs[index];

    // Still the input being followed (a rebuild kept it): keep it open, and its timing window.
    if (midiInput != nullptr && chosen.identifier == followedInputId)
        return;

    // Gone since the menu was built: the next rebuild removes it.
    const auto inputs = midiDevices.getAvailableInputs();
    if (! std::any_of (inputs.begin(), inputs.end(),
                       [&chosen] (const auto& input) { return input.identifier == chosen.identifier; }))
        return;

    closeMidiInput();
    midiInput = midiDevices.openInput (chosen.identifier, clockSync);

    if (midiInput == nullptr)
    {
        // The engine keeps its source: if it followed another input, that one is closed now and
        // the engine declares the clock lost after its time-out.
        dialogs.showMessageBox (juce::MessageBoxIconType::WarningIcon, "MIDI Input Error",
                                "Failed to open MIDI input device: " + chosen.name);
        clockSourceMenu.setSelectedId (kInternalId, juce::dontSendNotification);
        return;
    }

    followedInputId = chosen.identifier;
    clockSync.resetTimingWindow(); // before the input starts filling it
    midiInput->start();
    engine.setClockSource (ClockSource::MidiClock); // also clears the clock-lost flag
    showSyncOffsetControls (true);
    lastShownTempo = -1;
}

void MainComponent::switchToInternalClock()
{
    closeMidiInput();
    engine.setClockSource (ClockSource::Internal);
    clockSync.reset();
    showSyncOffsetControls (false);
    lastShownTempo = -1;
}

void MainComponent::closeMidiInput()
{
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }

    followedInputId.clear();
}

void MainComponent::showSyncOffsetControls (bool shouldShow)
{
    syncOffsetLabel.setVisible (shouldShow);
    syncOffsetSlider.setVisible (shouldShow);
}

void MainComponent::updateSyncIndicator()
{
    if (engine.getClockSource() == ClockSource::MidiClock && clockSync.isReceivingClock())
    {
        syncIndicator.state = SyncIndicator::synced;
        syncBlinkPhase = ! syncBlinkPhase;
        syncIndicator.lit = syncBlinkPhase;
    }
    else
    {
        syncIndicator.lit = false;
        syncIndicator.state = engine.isClockLost() ? SyncIndicator::lost : SyncIndicator::idle;
    }

    syncIndicator.repaint();
}

void MainComponent::SyncIndicator::drawLampText (juce::Graphics& g, const juce::String& text,
                                                 juce::Rectangle<float> area)
{
    // Some typefaces set "CLOCK LOST" a little wider than the lamp: squeeze it a little before
    // cutting it with an ellipsis.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredLeft, 1, kMinTextScale);
}

void MainComponent::SyncIndicator::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float c = height / 2.0f;

    if (state == synced)
    {
        g.setColour (lit ? Palette::accentGreen : Palette::accentGreen.withAlpha (kDimAlpha));
        g.fillEllipse (5.0f, c - 5.0f, 10.0f, 10.0f);
        g.setColour (Palette::accentGreen);
        g.setFont (KestrineDesign::makeFont (kLabelFontHeight));
        drawLampText (g, "SYNC", juce::Rectangle<float> (20.0f, 0.0f, width - 20.0f, height));
    }
    else if (state == lost)
    {
        juce::Path triangle;
        triangle.addTriangle (10.0f, c - 6.0f, 4.0f, c + 6.0f, 16.0f, c + 6.0f);
        g.setColour (Palette::accentRed);
        g.fillPath (triangle);

        g.setColour (Palette::background);
        g.fillRect (9.0f, c - 3.0f, 2.0f, 4.0f);
        g.fillEllipse (9.0f, c + 2.0f, 2.0f, 2.0f);

        g.setColour (Palette::accentRed);
        g.setFont (KestrineDesign::makeFont (kLabelFontHeight));
        drawLampText (g, "CLOCK LOST", juce::Rectangle<float> (22.0f, 0.0f, width - 22.0f, height));
    }
}

//==============================================================================================
void MainComponent::chooseFile (const juce::String& title, bool saving, ScreenDialogs::FileChosen onChosen,
                                const juce::String& filter, const juce::String& proposedName)
{
    // A Documents folder that does not exist (as on many Linux desktops) would be offered as a file
    // name in its parent: the dialog then starts where the system chooses, or in the home folder
    // when it proposes a name.
    const auto documents = platform::getDocumentsFolder();
    const ScreenDialogs::FileRequest request { title, documents.isDirectory() ? documents : juce::File(), filter,
                                               saving, proposedName };
    const auto base = request.folder != juce::File() || proposedName.isEmpty()
                          ? request.folder
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto start = proposedName.isEmpty() ? base : base.getChildFile (proposedName);

    // Replaces (and so closes) the chooser of an earlier command that is still open.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, start, request.filter);
    dialogs.chooseFile (*fileChooser, request, std::move (onChosen));
}

void MainComponent::saveConfiguration()
{
    chooseFile ("Save Configuration", true,
                [safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::File& chosen)
                {
                    if (safeThis != nullptr)
                        safeThis->showOutcome (ConfigurationFile::save (safeThis->engine, chosen));
                });
}

void MainComponent::loadConfiguration()
{
    chooseFile ("Load Configuration", false,
                [safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::File& chosen)
                {
                    if (safeThis != nullptr)
                        safeThis->loadChosenFile (chosen);
                });
}

void MainComponent::loadChosenFile (const juce::File& chosen)
{
    // The file functions stop the transport, apply the document and start again from a fresh
    // start when it was playing; the rows are rebuilt below within the same message-thread call,
    // before anything can paint or use them.
    const auto outcome = ConfigurationFile::load (engine, chosen);

    if (outcome.kind == ConfigurationOutcome::Kind::loaded)
    {
        tempoSlider.setValue (engine.getTempo(), juce::dontSendNotification);
        syncOffsetSlider.setValue (engine.getSyncOffsetMs(), juce::dontSendNotification);
        voiceList.rebuildRows();
        keepKeyboardFocusOnScreen (voiceList);
        updatePlayButton();
        lastShownTempo = -1;
        updateTempoReadout();
    }

    showOutcome (outcome);
}

void MainComponent::saveCapture()
{
    // The span is the one of the click, however long the dialog stays open.
    auto snapshot = std::make_shared<const CaptureSnapshot> (capture.takeSnapshot());

    if (! snapshot->hasNotes())
    {
        showOutcome (CaptureOutcome { CaptureOutcome::Kind::nothing, {} });
        return;
    }

    chooseFile (
        "Save Capture", true,
        [safeThis = juce::Component::SafePointer<MainComponent> (this), snapshot] (const juce::File& chosen)
        {
            if (safeThis == nullptr)
                return;

            auto& pool = safeThis->outputPool;
            const auto names = [&pool] (int slot, std::uint32_t) { return pool.getOutputName (slot); };
            safeThis->showOutcome (
                CaptureMidiFile::save (*snapshot, names, CaptureMidiFile::withMidExtension (chosen)));
        },
        "*.mid", CaptureMidiFile::defaultFileName (juce::Time::getCurrentTime()));
}
