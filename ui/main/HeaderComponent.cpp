/*
 * Builds the header row and sends its controls to where the work is done. The buttons and the
 * right-click menu end in the same few methods and callbacks: transport goes to the session's
 * engine, while saving, loading, capture and sync go to functions the owner may set. The clock
 * chooser reports a change back, which shows or hides the sync offset and lays the row out again.
 * resized() shares out the width: the title and the transport are served first, the middle gives
 * up labels, and Capture and Sync appear only if room is left.
 */
#include "ui/main/HeaderComponent.h"

#include "session/Session.h"
#include "ui/main/HeaderStyle.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
/** Cuts the next `width` pixels off the left of `row` (fewer when less is left) and gives them,
    `height` high from the row's top, to `component`. */
void placeNext (juce::Rectangle<int>& row, juce::Component& component, int width, int height)
{
    auto slot = row.removeFromLeft (width);
    component.setBounds (slot.withHeight (juce::jmin (height, slot.getHeight())));
}

void skip (juce::Rectangle<int>& row, int gap) { row.removeFromLeft (gap); }

// The owner may leave a callback unset, and calling an empty std::function throws.
void runIfSet (const std::function<void()>& action)
{
    if (action)
        action();
}
} // namespace

//==============================================================================================
HeaderComponent::HeaderComponent (Session& s, ScreenDialogs& dialogs)
    : session (s), tempoControl (s), clockSource (s, dialogs)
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
    saveButton.setTooltip (HeaderCommands::withKey ("Save the set-up", HeaderCommands::saveCommand));
    addAndMakeVisible (saveButton);
    loadButton.setButtonText ("Load");
    loadButton.onClick = [this] { runIfSet (onLoad); };
    loadButton.setTooltip (HeaderCommands::withKey ("Load a set-up", HeaderCommands::loadCommand));
    addAndMakeVisible (loadButton);

    captureButton.setButtonText ("Capture");
    captureButton.onClick = [this] { runIfSet (onCapture); };
    captureButton.setTooltip (HeaderCommands::withKey ("Save the last ten minutes that were played as a MIDI file",
                                                       HeaderCommands::captureCommand));
    addAndMakeVisible (captureButton);

    syncButton.setButtonText ("Sync");
    syncButton.onClick = [this] { runIfSet (onSync); };
    syncButton.setTooltip (HeaderCommands::withKey ("MIDI clock out to other devices", HeaderCommands::syncCommand));
    addAndMakeVisible (syncButton);

    HeaderStyle::styleLabel (tempoLabel, "global tempo");
    addAndMakeVisible (tempoLabel);
    addAndMakeVisible (tempoControl);

    HeaderStyle::styleLabel (syncOffsetLabel, "sync offset");
    syncOffsetLabel.setTooltip ("Fine-tune alignment of outgoing notes vs. the incoming MIDI clock. Negative values "
                                "fire notes earlier to compensate for MIDI output latency.");
    addAndMakeVisible (syncOffsetLabel);

    HeaderStyle::styleSlider (syncOffsetSlider);
    syncOffsetSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 22);
    // The range comes before the value because a slider clamps to the range it has. The value in
    // turn is set before onValueChange, so showing the session's offset does not write it back.
    syncOffsetSlider.setRange (SequencerEngine::kMinSyncOffsetMs, SequencerEngine::kMaxSyncOffsetMs, 1.0);
    syncOffsetSlider.setTextValueSuffix (" ms");
    syncOffsetSlider.setValue (session.getSyncOffsetMs(), juce::dontSendNotification);
    syncOffsetSlider.onValueChange = [this] { session.setSyncOffsetMs ((float) syncOffsetSlider.getValue()); };
    syncOffsetSlider.setTooltip ("Drag to adjust. Typical values: 0 to -10 ms.");
    addAndMakeVisible (syncOffsetSlider);

    // Hidden at first, as the chooser starts on the internal clock, where the offset has no
    // meaning. This already runs resized(), with controls that are added further down; as members
    // they exist and can be given bounds.
    showSyncOffsetControls (false);

    clockSource.onSourceChanged = [this] (bool offsetApplies)
    {
        showSyncOffsetControls (offsetApplies);
        tempoControl.forgetShownTempo();
    };
    // The menu belongs to the chooser; the header only shows and places it.
    addAndMakeVisible (clockSource.getMenu());

    HeaderStyle::styleLabel (clockLabel, "clock");
    addAndMakeVisible (clockLabel);
    addAndMakeVisible (syncIndicator);

    // Each control's id is its member's name; tests and the screen's users find them by it.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &playButton, "playButton" },           { &stopButton, "stopButton" },
        { &saveButton, "saveButton" },           { &loadButton, "loadButton" },
        { &captureButton, "captureButton" },     { &syncButton, "syncButton" },
        { &tempoLabel, "tempoLabel" },           { &tempoControl, "tempoControl" },
        { &syncOffsetLabel, "syncOffsetLabel" }, { &syncOffsetSlider, "syncOffsetSlider" },
        { &clockSource.getMenu(), "clockSourceMenu" }, { &clockLabel, "clockLabel" },
        { &syncIndicator, "syncIndicator" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    learnable.onFull = [&dialogs]
    {
        dialogs.showMessageBox (juce::MessageBoxIconType::WarningIcon, "No New MIDI Binding",
                                LearnableControls::getFullText());
    };
    learnable.add (
        tempoControl, "tempo", [this] { tempoControl.showSessionTempo(); }, &tempoControl.getSlider());
    // The callback reads the offset back from the session without notifying, so that onValueChange
    // does not send the same value to it again.
    learnable.add (syncOffsetSlider, "syncOffset",
                   [this] { syncOffsetSlider.setValue (session.getSyncOffsetMs(), juce::dontSendNotification); });

    refreshClockSources();
}

//==============================================================================================
void HeaderComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    drawAppIcon (g, (float) kInsetX, (float) kTransportTop, (float) kIconSize);

    // Both widths stay at 0 or more in a narrow window: with less than 40 pixels inside the
    // insets, the icon room takes them all and the title gets none.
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
    // Load takes the rest of kTransportWidth after the 70 + 8 + 70 + 24 + 70 + 8 = 250 pixels
    // before it.
    placeNext (transport, loadButton, transport.getWidth(), kButtonHeight);

    // The middle area takes what its shown controls need, up to its full width; the labels give
    // way first when even that is more than the window leaves (the readout says BPM, the menu
    // names its clock, the offset's tooltip explains it), so that no control is cut.
    const bool offsetShown = syncOffsetSlider.isVisible();
    const int available = juce::jmax (0, content.getWidth() - kMiddleEndGap);
    bool tempoLabelShown = true, clockLabelShown = true, offsetLabelShown = offsetShown;
    // Reads the flags by reference, so each call counts the labels dropped so far.
    const auto middleNeeds = [&]
    {
        return kTempoGroupWidth - (tempoLabelShown ? 0 : kTempoLabelRoom) - (clockLabelShown ? 0 : kClockLabelRoom)
               + (offsetShown ? (offsetLabelShown ? kSyncOffsetAreaWidth : kSyncOffsetUnlabelledWidth) : 0);
    };
    // Dropped in this order, and the need is worked out afresh each time: if losing the tempo
    // label is enough, the other two stay. With the offset hidden its flag is false already and
    // the third turn changes nothing.
    for (bool* label : { &tempoLabelShown, &clockLabelShown, &offsetLabelShown })
        if (middleNeeds() > available)
            *label = false;
    // A hidden offset has both flags false, which counts as equal, so it does not by itself make
    // the row squeezed.
    const bool squeezed = ! (tempoLabelShown && clockLabelShown && offsetLabelShown == offsetShown);
    // Squeezed, whatever the dropped labels leave goes to the tempo slider.
    auto middle = content.removeFromLeft (squeezed ? available : juce::jmin (middleNeeds(), available));
    tempoLabel.setVisible (tempoLabelShown);
    clockLabel.setVisible (clockLabelShown);
    syncOffsetLabel.setVisible (offsetLabelShown);

    // What is left of the content is the free part; its right edge is the play button's left.
    const bool captureFits = content.getWidth() >= kCaptureMinFreeWidth;
    captureButton.setVisible (captureFits);
    captureButton.setBounds (captureFits
                                 ? juce::Rectangle<int> (content.getRight() - kCaptureGap - kCaptureWidth,
                                                         header.getY() + kTransportTop, kCaptureWidth, kButtonHeight)
                                 : juce::Rectangle<int>());

    // Sync is placed from Capture's bounds, which are empty while Capture is hidden, so
    // kSyncMinFreeWidth must not be less than kCaptureMinFreeWidth.
    const bool syncFits = content.getWidth() >= kSyncMinFreeWidth;
    syncButton.setVisible (syncFits);
    syncButton.setBounds (syncFits ? captureButton.getBounds().translated (-(kCaptureGap + kSyncWidth), 0)
                                   : juce::Rectangle<int>());

    // A hidden sync offset keeps its slot after the tempo group, as at full width.
    auto syncOffsetArea = offsetShown
                              ? middle.removeFromRight (offsetLabelShown ? kSyncOffsetAreaWidth : kSyncOffsetUnlabelledWidth)
                              : middle.withX (middle.getRight()).withWidth (kSyncOffsetAreaWidth);
    skip (syncOffsetArea, 8);
    // Skipped only for a shown offset whose label was dropped: its area is then
    // kSyncOffsetUnlabelledWidth wide, without the label's 70 + 4 pixels.
    if (offsetLabelShown || ! offsetShown)
    {
        placeNext (syncOffsetArea, syncOffsetLabel, 70, 20);
        skip (syncOffsetArea, 4);
    }
    placeNext (syncOffsetArea, syncOffsetSlider, syncOffsetArea.getWidth(), 34);

    auto tempoGroup = middle;
    // The clock label uses 50 + 4 = 54 pixels and the tempo label 90 + 8 = 98; middleNeeds()
    // subtracts constants for the same two, so change them together with these.
    if (clockLabelShown)
    {
        placeNext (tempoGroup, clockLabel, 50, 20);
        skip (tempoGroup, 4);
    }
    placeNext (tempoGroup, clockSource.getMenu(), 140, 34);
    skip (tempoGroup, 8);
    placeNext (tempoGroup, syncIndicator, 90, 20);
    skip (tempoGroup, 8);
    if (tempoLabelShown)
    {
        placeNext (tempoGroup, tempoLabel, 90, 20);
        skip (tempoGroup, 8);
    }
    // With both labels shown, 398 pixels of the group are used up before this; the tempo control
    // gets the rest.
    placeNext (tempoGroup, tempoControl, tempoGroup.getWidth(), 34); // the readout, then the slider
}

//==============================================================================================
juce::PopupMenu HeaderComponent::makeCommandMenu() const
{
    return HeaderCommands::makeMenu (session.getEngine().isPlaying());
}

void HeaderComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The call returns at once and the answer comes later, when the header may be gone; the
    // SafePointer is null by then.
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
        case HeaderCommands::playCommand: togglePlay(); break;
        case HeaderCommands::stopCommand: stopTransport(); break;
        case HeaderCommands::saveCommand: runIfSet (onSave); break;
        case HeaderCommands::loadCommand: runIfSet (onLoad); break;
        case HeaderCommands::captureCommand: runIfSet (onCapture); break;
        case HeaderCommands::syncCommand: runIfSet (onSync); break;
        // A menu closed without a choice gives 0 and ends here.
        default: break;
    }
}

//==============================================================================================
void HeaderComponent::updatePlayButton()
{
    // The engine is asked rather than a flag kept here. onTransportShown below gets the state at
    // each call, changed or not.
    const bool playing = session.getEngine().isPlaying();
    playButton.setButtonText (playing ? "Pause" : "Play");

    if (onTransportShown)
        onTransportShown (playing);
}

void HeaderComponent::togglePlay()
{
    auto& engine = session.getEngine();

    if (engine.isPlaying())
        engine.stop();
    else
        engine.start();

    // Both branches end here, so the button shows what the engine reports after the call and not
    // what was asked of it.
    updatePlayButton();
}

void HeaderComponent::stopTransport()
{
    session.getEngine().stop();
    updatePlayButton();
}

// Pulls tempo, offset and play state from the session into the controls. The offset slider is set
// without notifying, as onValueChange would send the value straight back.
void HeaderComponent::showEngineSettings()
{
    tempoControl.showSessionTempo();
    syncOffsetSlider.setValue (session.getSyncOffsetMs(), juce::dontSendNotification);
    updatePlayButton();
}

void HeaderComponent::showSyncOffsetControls (bool shouldShow)
{
    // The slider's visibility is the switch resized() reads; the label's is provisional, as
    // resized() may hide it again for want of room.
    syncOffsetLabel.setVisible (shouldShow);
    syncOffsetSlider.setVisible (shouldShow);
    resized(); // the tempo group's width depends on it
}

void HeaderComponent::updateSyncIndicator (const ClockHealth& health)
{
    // The session works out the lamp's state from this reading; the header only passes it on.
    syncIndicator.show (session.getSyncLampState (health));
}
