#include "ui/main/MainComponent.h"

#include "midi/JuceMidiDevices.h"
#include "ui/main/NativeDialogs.h"
#include "ui/widgets/Palette.h"
#include "update/WallClock.h"

#include <algorithm>
#include <random>

using KestrineDesign::Palette;

//==============================================================================================
MainComponent::Services MainComponent::Services::forProgram (bool virtualPorts)
{
    static JuceMidiDevices devices;

    return { devices,
             SystemClock::get(),
             SequencerEngine::TimerMode::realTime,
             std::random_device {}(),
             VersionChecker::getBuiltInReleaseInfoUrl(),
             VersionChecker::getApplicationVersion(),
             WallClock::get(),
             NativeDialogs::get(),
             virtualPorts };
}

//==============================================================================================
MainComponent::MainComponent (const Services& services)
    : dialogs (services.dialogs),
      versionChecker (services.releaseInfoUrl, services.currentVersion, services.calendarClock),
      session ({ services.midiDevices, services.clock, services.timerMode, services.seed, services.virtualPorts }),
      versionBanner (versionChecker)
{
    setSize (kWidth, kHeight + getBannerHeight());
    // It fills itself: the window's own background is never painted under it, so a step display's
    // repaint paints one layer less.
    setOpaque (true);
    getLookAndFeel().setColour (juce::ResizableWindow::backgroundColourId, Palette::background);

    header.onSave = [this] { commands.saveConfiguration(); };
    header.onLoad = [this] { commands.loadConfiguration(); };
    header.onCapture = [this] { commands.saveCapture(); };
    header.onSync = [this] { showSyncPanel(); };
    // The step displays move only while the engine plays: their refresh runs only then.
    header.onTransportShown = [this] (bool playing) { voiceList.setPlaying (playing); };
    commands.onLoaded = [this] { showLoadedSetUp(); };

    // Called on the MIDI input thread: the play button is updated on the message thread, and not
    // at all once the screen is gone.
    session.onTransportChange = [safeThis = juce::Component::SafePointer<MainComponent> (this)]
    {
        juce::MessageManager::callAsync (
            [safeThis]
            {
                if (safeThis != nullptr)
                {
                    safeThis->updatePlayButton();
                    safeThis->header.updateTempoReadout(); // a Link peer's tempo, too
                }
            });
    };

    addAndMakeVisible (header);
    addAndMakeVisible (voiceList);

    versionChecker.addListener (this);
    addChildComponent (versionBanner);

    header.setComponentID ("header");
    versionBanner.setComponentID ("versionBanner");
    voiceList.setComponentID ("voiceList");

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
    // The members go in reverse order: the commands' chooser, the header, the banner and the rows,
    // then the session (closing the clock input, stopping the engine, silencing the pool).
}

//==============================================================================================
int MainComponent::getBannerHeight() const
{
    return versionChecker.getStatus() != (int) UpdateStatus::none ? VersionBanner::kHeight : 0;
}

void MainComponent::paint (juce::Graphics& g) { g.fillAll (Palette::background); }

void MainComponent::resized()
{
    auto area = getLocalBounds();
    const int top = getBannerHeight();
    versionBanner.setBounds (top > 0 ? area.removeFromTop (top) : juce::Rectangle<int>());
    header.setBounds (area.removeFromTop (HeaderComponent::kHeight));
    area.removeFromTop (kListGap);
    voiceList.setBounds (area);
}

void MainComponent::updateStatusChanged (int)
{
    setSize (getWidth(), kHeight + getBannerHeight());
    resized();
    repaint();
}

//==============================================================================================
void MainComponent::timerCallback()
{
    session.refreshDevices();
    for (const auto& row : voiceList.getRows())
        row->refreshDeviceMenu();
    header.refreshClockSources();
    const auto health = session.getClockHealth(); // one reading for the lamp and the panel
    header.updateSyncIndicator (health);
    if (auto* panel = getSyncPanel())
        panel->showClockHealth (health);
    header.updateTempoReadout();
    header.updateTempoSliderState();
}

void MainComponent::showLoadedSetUp()
{
    session.applyKeysInput(); // the loaded Keys name the input to listen to
    header.showEngineSettings();
    voiceList.rebuildRows();
    keepKeyboardFocusOnScreen (voiceList);
}

//==============================================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const int command = HeaderCommands::commandForKey (key);

    if (command == 0)
        return false;

    header.runCommand (command);
    return true;
}

void MainComponent::showSyncPanel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // It points at the Sync button while that shows, else at the header's right end.
    auto& button = header.getSyncButton();
    const auto target = button.isShowing() ? button.getScreenBounds()
                                           : header.getScreenBounds().removeFromRight (HeaderComponent::kTransportWidth);
    auto panel = std::make_unique<SyncPanel> (session);
    panel->showClockHealth (session.getClockHealth());
    syncPanel = panel.get();
    // Inside the window, whichever way it was opened.
    dialogs.showPanel (std::move (panel), target, getScreenBounds());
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
void MainComponent::openAtStart (const juce::File& setUpFile, bool play)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (setUpFile != juce::File())
        commands.loadAtStart (setUpFile);

    if (play && ! getEngine().isPlaying())
        header.togglePlay();
}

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
    // The program's own output is no device to play on without something listening to it.
    const auto outputs = session.getOutputDevices();
    const auto& own = session.getOwnPorts();
    if (std::any_of (outputs.begin(), outputs.end(), [&own] (const auto& d) { return ! own.isOwnPort (d.identifier); }))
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
