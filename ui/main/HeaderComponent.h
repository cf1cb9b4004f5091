#pragma once

#include "session/ClockHealth.h"
#include "ui/main/ClockSourceChooser.h"
#include "ui/main/HeaderCommands.h"
#include "ui/main/ScreenDialogs.h"
#include "ui/main/SessionMidiLearnHost.h"
#include "ui/main/SyncIndicator.h"
#include "ui/main/TempoControl.h"
#include "ui/voices/LearnableControls.h"
#include "ui/widgets/FlatButton.h"
#include "ui/widgets/IgnoresPopupClicks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Session;

/** The main screen's 60-pixel band: the painted icon and title; the clock-source menu with its
    label and lamp; the tempo label and input (TempoControl: readout and slider); the sync offset,
    shown while a MIDI input or Link is the clock source; the Capture and Sync buttons; the
    transport (Play/Pause, Stop) and the Save and Load buttons.

    It lays its parts out and wires them to the session: the transport to the engine, the sync
    offset to the session, the clock-source menu to ClockSourceChooser, the lamp to the session's
    SyncLampState. The command buttons only call onSave, onLoad, onCapture and onSync; the commands
    and their keys are HeaderCommands'. The screen's housekeeping tick calls refreshClockSources,
    updateSyncIndicator, updateTempoReadout and updateTempoSliderState. Message thread only.
*/
class HeaderComponent final : public juce::Component
{
public:
    static constexpr int kHeight = 60;

    // Layout, in pixels.
    static constexpr int kInsetX = 16, kInsetY = 8;
    static constexpr int kTitleAreaWidth = 250, kTitleGap = 24;
    static constexpr int kTransportWidth = 304, kTransportTop = 14, kButtonHeight = 28;
    static constexpr int kMiddleMaxWidth = 780, kSyncOffsetAreaWidth = 210;
    // The clock and tempo controls at full width: what the middle area leaves them beside a shown
    // sync offset, and all they take while it is hidden.
    static constexpr int kTempoGroupWidth = kMiddleMaxWidth - kSyncOffsetAreaWidth;
    // Each label with the gap after it; the sync offset's area without its label. A squeezed middle
    // area drops the labels (tempo, clock, then sync offset) before any control loses width.
    static constexpr int kClockLabelRoom = 54, kTempoLabelRoom = 98, kSyncOffsetLabelRoom = 74;
    static constexpr int kSyncOffsetUnlabelledWidth = kSyncOffsetAreaWidth - kSyncOffsetLabelRoom;
    // What a squeezed middle area keeps clear before the play button.
    static constexpr int kMiddleEndGap = 16;
    // The Capture button sits in the free part between what the middle area uses and the transport,
    // this far left of the play button, and shows whenever the free part has room for it and both
    // gaps.
    static constexpr int kCaptureWidth = 70, kCaptureGap = 24;
    static constexpr int kCaptureMinFreeWidth = kCaptureWidth + 2 * kCaptureGap;
    // The Sync button sits the same gap left of Capture, and goes before Capture does.
    static constexpr int kSyncWidth = 70;
    static constexpr int kSyncMinFreeWidth = kCaptureMinFreeWidth + kSyncWidth + kCaptureGap;
    static constexpr int kIconSize = 32;
    static constexpr float kTitleFontHeight = 42.0f;

    /** `session` and `dialogs` must outlive the header. Fills the clock-source menu with the
        session's inputs. */
    HeaderComponent (Session& session, ScreenDialogs& dialogs);

    /** The Save, Load, Capture and Sync buttons' actions (also the header menu's). */
    std::function<void()> onSave, onLoad, onCapture, onSync;
    /** After the play button has shown whether the engine plays (true) or not. */
    std::function<void (bool)> onTransportShown;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** A right-click anywhere on the header's background opens a menu of every command with its
        key, so that each stays reachable at widths where its button is hidden (on the tempo and
        the sync offset it opens MIDI learn's). */
    void mouseDown (const juce::MouseEvent& e) override;
    /** What choosing item `id` (a HeaderCommands::CommandId) of the header menu does. */
    void runCommand (int id);
    /** The header menu, as a right-click shows it. */
    juce::PopupMenu makeCommandMenu() const;
    /** The Sync button, which the sync panel points at (hidden in narrow windows). */
    juce::Component& getSyncButton() noexcept { return syncButton; }

    /** The Play button: stops while the engine plays, else starts it; then updatePlayButton. */
    void togglePlay();
    /** Captions the play button "Pause" while the engine plays, "Play" otherwise. */
    void updatePlayButton();

    /** Keeps the clock-source menu in step with the inputs the session listed last. */
    void refreshClockSources() { clockSource.refresh(); }
    /** The clock-source menu's change: the internal clock, Link, or the chosen input followed. */
    void clockSourceChanged() { clockSource.chosen(); }
    /** The lamp as the session decides it for `health`, the housekeeping tick's one reading of
        the followed clock. */
    void updateSyncIndicator (const ClockHealth& health);
    /** The readout follows the tempo that plays, ignoring moves of less than 0.6 BPM. */
    void updateTempoReadout() { tempoControl.updateReadout(); }
    /** The tempo slider is greyed and inert, and the readout only reads, while the MIDI clock sets
        the tempo. */
    void updateTempoSliderState() { tempoControl.updateEnabled(); }

    /** After a set-up was loaded: the sliders show the session's tempo and offset (without writing
        them back), the play button its transport and the readout its tempo, taken anew. */
    void showEngineSettings();

    /** How often the clock-source menu has been rebuilt since construction. */
    int getClockMenuRebuilds() const noexcept { return clockSource.getRebuilds(); }
    /** The header's MIDI learn, for tests. */
    LearnableControls& getLearnableControls() noexcept { return learnable; }

private:
    void stopTransport();
    void showSyncOffsetControls (bool shouldShow);

    Session& session;

    KestrineDesign::FlatButton playButton { {} };
    KestrineDesign::FlatButton stopButton { {} };
    KestrineDesign::FlatButton saveButton { {} };
    KestrineDesign::FlatButton loadButton { {} };
    KestrineDesign::FlatButton captureButton { {} };
    KestrineDesign::FlatButton syncButton { {} };
    juce::Label tempoLabel;
    TempoControl tempoControl;
    juce::Label syncOffsetLabel;
    KestrineDesign::IgnoresPopupClicks<juce::Slider> syncOffsetSlider; // a right-click is MIDI learn's
    ClockSourceChooser clockSource;
    juce::Label clockLabel;
    SyncIndicator syncIndicator;
    // MIDI learn of the tempo and the sync offset (a right-click on them; elsewhere the commands').
    SessionMidiLearnHost midiLearn { session };
    LearnableControls learnable { &midiLearn, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
