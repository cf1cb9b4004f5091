#pragma once

#include "capture/CaptureMidiFile.h"
#include "setup/ConfigurationFile.h"
#include "midi/MIDIClockSync.h"
#include "midi/MIDIOutputPool.h"
#include "midi/MidiDevices.h"
#include "engine/SequencerEngine.h"
#include "ui/main/ScreenDialogs.h"
#include "ui/voices/VoiceListComponent.h"
#include "ui/widgets/CompactMenu.h"
#include "ui/widgets/FlatButton.h"
#include "ui/widgets/ValueDisplay.h"
#include "ui/main/VersionBanner.h"
#include "update/VersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The main screen and the owner of the running system: the update checker and banner, the MIDI
    output pool, the sequencer engine, the voice list, the MIDI clock follower with its input, and
    the header (icon and title, clock source and sync lamp, tempo, sync offset, transport, save and
    load). A housekeeping timer refreshes the device lists, the clock-source menu, the lamp and the
    tempo readout every 2000 ms.

    Keys: Space plays and pauses as the Play button does; Ctrl+S (Cmd+S) saves and Ctrl+O (Cmd+O)
    loads. The screen's controls never keep the keyboard focus, so the keys always reach the screen
    unless a text box is being edited.

    Threads: message thread only, except the clock follower's callbacks, which run on the MIDI
    input thread, call the engine directly and post the play button's update.
*/
class MainComponent final : public juce::Component,
                            public juce::Timer,
                            public VersionChecker::Listener,
                            private juce::FocusChangeListener
{
public:
    /** What touches the world, handed in by the screen's creator. The program passes the real ones
        (forProgram); tests pass the recording MIDI fake, a manual clock and timer, a loopback
        release server and recorded dialogs. Every reference must outlive the screen. */
    struct Services
    {
        MidiDevices& midiDevices;
        const Clock& clock; // the engine's and the clock follower's time
        SequencerEngine::TimerMode timerMode;
        std::uint32_t seed; // the engine's random source
        juce::String releaseInfoUrl; // empty: never check for updates
        juce::String currentVersion;
        const Clock& calendarClock; // ms since 1970, for the daily update check
        ScreenDialogs& dialogs;

        /** The real MIDI devices, clocks, timer, release address and dialogs. */
        static Services forProgram();
    };

    static constexpr int kWidth = 1700;
    static constexpr int kHeight = 700;
    static constexpr int kHousekeepingIntervalMs = 2000;
    static constexpr float kTempoHysteresisBpm = 0.6f;
    static constexpr float kDisabledAlpha = 0.5f;

    // Layout of the header, in pixels.
    static constexpr int kHeaderHeight = 60;
    static constexpr int kHeaderInsetX = 16, kHeaderInsetY = 8;
    static constexpr int kTitleAreaWidth = 250, kTitleGap = 24;
    static constexpr int kTransportWidth = 304, kTransportTop = 14, kButtonHeight = 28;
    static constexpr int kMiddleMaxWidth = 780, kSyncOffsetAreaWidth = 210;
    static constexpr int kListGap = 8;
    // The Capture button sits in the free part between the middle area and the transport, this far
    // left of the play button, and shows only while the free part has room for it and both gaps.
    static constexpr int kCaptureWidth = 70, kCaptureGap = 24;
    static constexpr int kCaptureMinFreeWidth = kCaptureWidth + 2 * kCaptureGap;
    static constexpr int kIconSize = 32;
    static constexpr float kTitleFontHeight = 42.0f;
    static constexpr float kLabelFontHeight = 13.0f;

    explicit MainComponent (const Services& services);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The housekeeping tick (public so that tests can run it without waiting). */
    void timerCallback() override;
    void updateStatusChanged (int newStatus) override;

    /** Captions the play button "Pause" while the engine plays, "Play" otherwise. */
    void updatePlayButton();
    /** The start-up notice when no MIDI output exists. */
    void warnIfNoMidiOutputs();

    /** Keeps the clock-source menu in step with the MIDI inputs. */
    void refreshClockSources();
    /** The clock-source menu's change: switches to the internal clock or opens the chosen input. */
    void clockSourceChanged();

    /** The Save and Load commands: a file dialog, then a message box with the outcome. */
    void saveConfiguration();
    void loadConfiguration();

    /** The Capture command: what was played in the last ten minutes (taken at the click), saved as
        a MIDI file through a file dialog, then a message box with the outcome; with nothing played
        only the box. */
    void saveCapture();

    /** The notice's text, with the steps for making a virtual MIDI port on this platform. */
    static juce::String getNoMidiOutputsText();

    /** The height of the banner while it shows, else 0. */
    int getBannerHeight() const;

    SequencerEngine& getEngine() noexcept { return engine; }
    /** How often the clock-source menu has been rebuilt since construction. */
    int getClockMenuRebuilds() const noexcept { return clockMenuRebuilds; }

    /** The lamp beside the clock-source menu: blank, "SYNC" (blinking every tick) or
        "CLOCK LOST". */
    class SyncIndicator final : public juce::Component
    {
    public:
        enum SyncState : int
        {
            idle = 0,
            synced = 1,
            lost = 2
        };

        SyncState state = idle;
        bool lit = false;

        void paint (juce::Graphics& g) override;

        static constexpr juce::uint8 kDimAlpha = 0x4C;
        static constexpr float kMinTextScale = 0.8f; // the narrowest the text is squeezed to

    private:
        static void drawLampText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);
    };

private:
    void playButtonClicked();
    void stopButtonClicked();
    void tempoSliderChanged();
    void updateSyncIndicator();
    void updateTempoReadout();
    void updateTempoSliderState();
    void showSyncOffsetControls (bool shouldShow);
    void switchToInternalClock();
    void closeMidiInput();
    void chooseFile (const juce::String& title, bool saving, ScreenDialogs::FileChosen onChosen,
                     const juce::String& filter = "*.json", const juce::String& proposedName = {});

    /** The message box of a save, load or capture outcome, if it has one. */
    template <typename Outcome>
    void showOutcome (const Outcome& outcome)
    {
        if (outcome.showsBox())
            dialogs.showMessageBox (outcome.isFailure() ? juce::MessageBoxIconType::WarningIcon
                                                        : juce::MessageBoxIconType::InfoIcon,
                                    outcome.getTitle(), outcome.getText());
    }
    void loadChosenFile (const juce::File& chosen);
    bool clockMenuMatches (const juce::Array<juce::MidiDeviceInfo>& inputs) const;
    void keepKeyboardFocusOnScreen (juce::Component& root);
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool wantsFocusBack (juce::Component* focusedComponent) const;

    // The seams: not owned.
    MidiDevices& midiDevices;
    ScreenDialogs& dialogs;

    VersionChecker versionChecker;
    CaptureRecorder capture; // before the pool and the engine, which report to it until they go
    MIDIOutputPool outputPool;
    SequencerEngine engine;
    VoiceListComponent voiceList { engine, outputPool };
    VersionBanner versionBanner;
    KestrineDesign::FlatButton playButton { {} };
    KestrineDesign::FlatButton stopButton { {} };
    KestrineDesign::FlatButton saveButton { {} };
    KestrineDesign::FlatButton loadButton { {} };
    KestrineDesign::FlatButton captureButton { {} };
    juce::Label tempoLabel;
    KestrineDesign::ValueDisplay tempoDisplay;
    juce::Slider tempoSlider;
    juce::Label syncOffsetLabel;
    juce::Slider syncOffsetSlider;
    MIDIClockSync clockSync;
    std::unique_ptr<MidiDevices::Input> midiInput; // open and started while an input is the source
    KestrineDesign::CompactMenu clockSourceMenu;
    juce::Label clockLabel;
    SyncIndicator syncIndicator;
    bool rebuildingClockMenu = false;
    bool syncBlinkPhase = false;
    int lastShownTempo = -1;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // The identifier of the input in midiInput (empty while the internal clock is the source). The
    // menu is matched against it, not against positions, so that inputs coming and going before it
    // in the list never make the screen follow another device.
    juce::String followedInputId;
    juce::Array<juce::MidiDeviceInfo> clockMenuInputs; // the inputs the menu lists, in its order
    int clockMenuRebuilds = 0;
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
