#pragma once

#include "session/Session.h"
#include "ui/main/HeaderComponent.h"
#include "ui/main/HoverTooltips.h"
#include "ui/main/ScreenCommands.h"
#include "ui/main/SessionVoiceHost.h"
#include "ui/main/SyncPanel.h"
#include "ui/main/ScreenDialogs.h"
#include "ui/main/SyncIndicator.h"
#include "ui/main/VersionBanner.h"
#include "ui/voices/VoiceListComponent.h"
#include "update/VersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The main screen: the update banner, the header (icon and title, clock source and sync lamp,
    tempo, sync offset, transport and commands) and the voice list, over one Session that owns the
    running system. A housekeeping timer refreshes the device lists, the voice rows' device menus,
    the clock-source menu, the lamp and the tempo readout every 2000 ms, in that order.

    Keys: Space plays and pauses as the Play button does; Ctrl+S (Cmd+S) saves and Ctrl+O (Cmd+O)
    loads. The screen's controls never keep the keyboard focus, so the keys always reach the screen
    unless a text box is being edited.

    Threads: message thread only. The session's clock follower reports a start or stop on the MIDI
    input thread; the screen posts the play button's update from there to the message thread.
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
        bool virtualPorts = false; // the program's own MIDI ports (OwnMidiPorts), where possible

        /** The real MIDI devices (with the program's own ports unless `virtualPorts` is false),
            clocks, timer, release address and dialogs. */
        static Services forProgram (bool virtualPorts = true);
    };

    using SyncIndicator = ::SyncIndicator;

    static constexpr int kWidth = 1700;
    static constexpr int kHeight = 700;
    static constexpr int kHousekeepingIntervalMs = 2000;
    static constexpr int kListGap = 8; // between the header and the voice list

    explicit MainComponent (const Services& services);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The housekeeping tick (public so that tests can run it without waiting). */
    void timerCallback() override;
    void updateStatusChanged (int newStatus) override;

    /** Captions the play button "Pause" while the engine plays, "Play" otherwise. */
    void updatePlayButton() { header.updatePlayButton(); }
    /** The start-up notice when no MIDI output exists. */
    void warnIfNoMidiOutputs();

    /** Keeps the clock-source menu in step with the MIDI inputs. */
    void refreshClockSources() { header.refreshClockSources(); }
    /** The clock-source menu's change: switches to the internal clock or opens the chosen input. */
    void clockSourceChanged() { header.clockSourceChanged(); }

    /** The Save and Load commands: a file dialog, then a message box with the outcome. */
    void saveConfiguration() { commands.saveConfiguration(); }
    void loadConfiguration() { commands.loadConfiguration(); }

    /** The Capture command: what was played in the last ten minutes (taken at the click), saved as
        a MIDI file through a file dialog, then a message box with the outcome; with nothing played
        only the box. */
    void saveCapture() { commands.saveCapture(); }

    /** The sync panel (MIDI clock out), in a call-out box at the Sync button. */
    void showSyncPanel();
    /** The panel last opened, while its box is open (for tests); null otherwise. */
    SyncPanel* getSyncPanel() const noexcept { return syncPanel.getComponent(); }

    /** At start, from the command line: loads `setUpFile` (when not the default File) as the Load
        command would, with its box only on failure, then starts playing when `play` is set
        (the set-up loaded, or the one the program started with when the load failed). */
    void openAtStart (const juce::File& setUpFile, bool play);

    /** The notice's text, with the steps for making a virtual MIDI port on this platform. */
    static juce::String getNoMidiOutputsText();

    /** The height of the banner while it shows, else 0. */
    int getBannerHeight() const;

    SequencerEngine& getEngine() noexcept { return session.getEngine(); }
    /** The running system (its MIDI learn, for the input pool's wiring and for tests). */
    Session& getSession() noexcept { return session; }
    /** How often the clock-source menu has been rebuilt since construction. */
    int getClockMenuRebuilds() const noexcept { return header.getClockMenuRebuilds(); }
    /** Whether the tooltip window exists now (it polls the pointer while it does). */
    bool areTooltipsPolling() const noexcept { return tooltips.isPolling(); }

private:
    void showLoadedSetUp();
    void keepKeyboardFocusOnScreen (juce::Component& root);
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool wantsFocusBack (juce::Component* focusedComponent) const;

    ScreenDialogs& dialogs; // not owned

    VersionChecker versionChecker;
    Session session;
    SessionVoiceHost voiceHost { session, dialogs, *this };
    VoiceListComponent voiceList { voiceHost };
    VersionBanner versionBanner;
    HeaderComponent header { session, dialogs };
    ScreenCommands commands { session, dialogs };
    juce::Component::SafePointer<SyncPanel> syncPanel; // owned by its call-out box while open
    HoverTooltips tooltips { *this }; // polls the pointer only while it is over the screen

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
