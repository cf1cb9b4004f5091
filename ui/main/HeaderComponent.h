#pragma once

#include "session/ClockHealth.h"
#include "session/Session.h"
#include "ui/main/ScreenDialogs.h"
#include "ui/main/SyncIndicator.h"
#include "ui/main/TempoReadout.h"
#include "ui/widgets/CompactMenu.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The main screen's 60-pixel band: the painted icon and title; the clock-source menu with its
    label and lamp; the tempo label, readout and slider; the sync offset, shown while a MIDI input is
    the clock source; the Capture button; the transport (Play/Pause, Stop) and the Save and Load
    buttons.

    Its controls act on the session directly: the transport and the sliders on the engine, the
    clock-source menu on the followed input (with a warning box through `dialogs` when an input
    cannot be opened). The tempo may also be typed into the readout (a double-click) or moved by
    the wheel over the slider or readout, one BPM a notch. The command buttons only call onSave, onLoad and onCapture. The screen's
    housekeeping tick calls refreshClockSources, updateSyncIndicator, updateTempoReadout and
    updateTempoSliderState. Message thread only.
*/
class HeaderComponent final : public juce::Component
{
public:
    static constexpr int kHeight = 60;
    static constexpr float kTempoHysteresisBpm = 0.6f;
    static constexpr float kDisabledAlpha = 0.5f;

    // Layout, in pixels.
    static constexpr int kInsetX = 16, kInsetY = 8;
    static constexpr int kTitleAreaWidth = 250, kTitleGap = 24;
    static constexpr int kTransportWidth = 304, kTransportTop = 14, kButtonHeight = 28;
    static constexpr int kMiddleMaxWidth = 780, kSyncOffsetAreaWidth = 210;
    // The clock and tempo controls at full width: what the middle area leaves them beside a shown
    // sync offset, and the most they take while it is hidden.
    static constexpr int kTempoGroupWidth = kMiddleMaxWidth - kSyncOffsetAreaWidth;
    // The Capture button sits in the free part between the middle area and the transport, this far
    // left of the play button, and shows only while the free part has room for it and both gaps.
    static constexpr int kCaptureWidth = 70, kCaptureGap = 24;
    static constexpr int kCaptureMinFreeWidth = kCaptureWidth + 2 * kCaptureGap;
    // The Sync button sits the same gap left of Capture, and goes before Capture does.
    static constexpr int kSyncWidth = 70;
    static constexpr int kSyncMinFreeWidth = kCaptureMinFreeWidth + kSyncWidth + kCaptureGap;
    static constexpr int kIconSize = 32;
    static constexpr float kTitleFontHeight = 42.0f;
    static constexpr float kLabelFontHeight = 13.0f;
    static constexpr double kWheelStepBpm = 1.0; // one notch of the wheel over the tempo controls
    // A smooth wheel (a touch pad) moves the tempo by one step for each this much of its travel.
    static constexpr float kSmoothWheelNotch = 50.0f / 256.0f;

    /** `session` and `dialogs` must outlive the header. Fills the clock-source menu with the
        session's inputs. */
    HeaderComponent (Session& session, ScreenDialogs& dialogs);

    /** The Save, Load, Capture and Sync buttons' actions (also the header menu's). */
    std::function<void()> onSave, onLoad, onCapture, onSync;
    /** After the play button has shown whether the engine plays (true) or not. */
    std::function<void (bool)> onTransportShown;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Over the tempo slider or readout, while the tempo is the engine's own: one BPM a notch. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    /** A right-click anywhere on the header opens a menu of every command with its key, so that
        each stays reachable at widths where its button is hidden. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** The menu's command ids, in its order. */
    enum CommandId
    {
        playCommand = 1,
        stopCommand,
        saveCommand,
        loadCommand,
        captureCommand,
        syncCommand
    };
    /** What choosing item `id` of the header menu does. */
    void runCommand (int id);
    /** The key of a command (none for Stop): the one table the tooltips, the menu and the
        screen's keys all read. */
    static juce::KeyPress keyFor (int command);
    /** The command whose key this is, or 0. */
    static int commandForKey (const juce::KeyPress& key);
    /** The header menu, as a right-click shows it. */
    juce::PopupMenu makeCommandMenu() const;
    /** The Sync button, which the sync panel points at (hidden in narrow windows). */
    juce::Component& getSyncButton() noexcept { return syncButton; }

    /** The Play button: stops while the engine plays, else starts it; then updatePlayButton. */
    void togglePlay();
    /** Captions the play button "Pause" while the engine plays, "Play" otherwise. */
    void updatePlayButton();

    /** Keeps the clock-source menu in step with the inputs the session listed last. */
    void refreshClockSources();
    /** The clock-source menu's change: the internal clock, or the chosen input followed. */
    void clockSourceChanged();
    /** The lamp: "SYNC" blinking while followed clock arrives, "CLOCK LOST" once the engine has
        declared it lost, else blank. */
    /** `health` is the housekeeping tick's one reading of the followed clock (for the tooltip). */
    void updateSyncIndicator (const ClockHealth& health);
    /** The readout follows the engine's tempo, ignoring moves of less than 0.6 BPM. */
    void updateTempoReadout();
    /** The tempo slider is greyed and inert, and the readout only reads, while the MIDI clock sets
        the tempo. */
    void updateTempoSliderState();

    /** After a set-up was loaded: the sliders show the engine's tempo and offset (without writing
        them back), the play button its transport and the readout its tempo, taken anew. */
    void showEngineSettings();

    /** How often the clock-source menu has been rebuilt since construction. */
    int getClockMenuRebuilds() const noexcept { return clockMenuRebuilds; }

private:
    void stopTransport();
    void tempoSliderChanged();
    /** The user's tempo (typed, or moved by the wheel) on the slider, then on to the engine. */
    void applyTempo (double bpm);
    void showSyncOffsetControls (bool shouldShow);
    bool clockMenuMatches() const;

    Session& session;
    SequencerEngine& engine;
    ScreenDialogs& dialogs;

    KestrineDesign::FlatButton playButton { {} };
    KestrineDesign::FlatButton stopButton { {} };
    KestrineDesign::FlatButton saveButton { {} };
    KestrineDesign::FlatButton loadButton { {} };
    KestrineDesign::FlatButton captureButton { {} };
    KestrineDesign::FlatButton syncButton { {} };
    juce::Label tempoLabel;
    TempoReadout tempoReadout;
    juce::Slider tempoSlider;
    juce::Label syncOffsetLabel;
    juce::Slider syncOffsetSlider;
    KestrineDesign::CompactMenu clockSourceMenu;
    juce::Label clockLabel;
    SyncIndicator syncIndicator;
    bool rebuildingClockMenu = false;
    bool syncBlinkPhase = false;
    int lastShownTempo = -1; // the readout's whole BPM; -1: the next reading is taken unchanged
    float smoothWheelTravel = 0.0f; // a smooth wheel's travel not yet turned into tempo steps

    juce::Array<juce::MidiDeviceInfo> clockMenuInputs; // the inputs the menu lists, in its order
    int clockMenuRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
