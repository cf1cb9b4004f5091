#pragma once

#include "engine/VoiceParameters.h"
#include "midi/DeviceRouting.h"
#include "ui/voices/LearnableControls.h"
#include "ui/voices/FollowsKeysToggle.h"
#include "ui/voices/LoopHistoryMenu.h"
#include "ui/voices/MiniVoiceVisualizer.h"
#include "ui/voices/ProgramField.h"
#include "ui/voices/RhythmButton.h"
#include "ui/voices/VoiceEditorHost.h"
#include "ui/widgets/CompactMenu.h"
#include "ui/widgets/MuteButton.h"
#include "ui/widgets/FlatButton.h"
#include "ui/widgets/IgnoresPopupClicks.h"
#include "ui/widgets/ScaleControl.h"
#include "ui/widgets/SoloButton.h"
#include "ui/widgets/TrashButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor of one voice: its name, division, scale, root (with the "Keys" toggle beside it:
    FollowsKeysToggle), pattern length, the five level bars
    (lock, mutation, gate, humanize, velocity), octave range, output device and channel, the step
    display, mute, solo and remove buttons, and under them the controller lanes' button and the
    program field (ProgramField), on a 150 px high panel.

    Every control writes its field of the voice the moment the user changes it; building the row
    writes nothing. The device strings change only through the host's setVoiceDevice. While the
    voice's device is not listed, the device menu shows it as "<name> (not connected)" and the voice
    keeps both strings; when a device of that name is listed again the menu picks it up at the next
    refreshDeviceMenu and the voice takes its (possibly new) identifier. What the menu shows is the
    routing decision (DeviceRouting) over the host's list of outputs; the row decides nothing itself.

    Message thread only. The voice and the host must outlive the row; the voice list destroys its
    rows whenever the voice list changes. */
class VoiceRowComponent final : public juce::Component
{
public:
    /** Called with the row's voice index when the remove button is clicked. The row may be
        destroyed inside the call; it touches nothing of itself afterwards. */
    std::function<void (int)> onRemove;

    static constexpr int nameColumnWidth = 120;
    static constexpr int patternColumnWidth = 250;
    static constexpr int levelsColumnWidth = 340;
    static constexpr int outputColumnWidth = 230;
    static constexpr int buttonsColumnWidth = 70;

    static constexpr int kNoDeviceItemId = 1;
    static constexpr int kFirstDeviceItemId = 2; // device k of the host's list has id k + 2
    /** The item of a voice's device that is not listed now; far beyond any device's id. */
    static constexpr int kAbsentDeviceItemId = 1 << 30;

    /** The scale menu: the built-in scales (id = index + 1), the set-up's own (id = slot +
        kFirstUserScaleItemId), then "New scale…" and "Edit scales…". */
    static constexpr int kFirstUserScaleItemId = 101;
    static constexpr int kNewScaleItemId = 1001;
    static constexpr int kEditScalesItemId = 1002;

    VoiceRowComponent (int voiceIndex, VoiceParameters& voice, VoiceEditorHost& host);
    ~VoiceRowComponent() override;

    /** After the outputs were listed again (the main screen's housekeeping, every 2000 ms): has
        the host route the voice anew and rebuilds the device menu to show where it is. */
    void refreshDeviceMenu();

    /** Rebuilds the scale menu from the host's scales and shows the voice's (after any row's scale
        editor changed them, or a deleted scale sent the voice to Chromatic). */
    void refreshScaleMenu();

    /** Called after this row's scale editor added, renamed, deleted or imported a scale; the list
        refreshes every row's scale menu. */
    std::function<void()> onScalesEdited;

    /** Opens the scale editor (ScaleEditorPanel) at the scale menu, on the scale in `slot` or the
        first there is. */
    void openScaleEditor (int slot);

    /** The row's MIDI learn (right-clicks on its controls), for tests. */
    LearnableControls& getLearnableControls() noexcept { return learnable; }

    /** Opens the voice's controller lanes (CcLanePanel) at the CC button. */
    void openLaneEditor();

    /** Repaints what changed in the step display (the voice list's shared refresh, which has
        made sure that the window is shown). */
    void refreshStepDisplay() { visualizer.refresh(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The text a device that is not listed is shown with. */
    static juce::String getAbsentDeviceText (const juce::String& name);

    /** Opens the voice's loop history (LoopHistoryMenu) at the step display, or at the voice's name
        while the layout leaves the display no room; choosing a loop puts it back from the voice's
        next step on and moves the length slider to its length; choosing it under "Keep it" also
        sets lock to 100 % and mutation to 0 % on their sliders. A click on the display, or then on
        the name, does this. */
    void showLoopHistory();

    /** How showLoopHistory opens its menu at a target and hands on the id of the item chosen:
        LoopHistoryMenu::show unless replaced (a test without a display sees the menu this way). */
    std::function<void (juce::PopupMenu, juce::Component&, std::function<void (int)>)> openMenu =
        LoopHistoryMenu::show;

    /** What the step display's tooltip (and the name's, while the display has no room) says. */
    static juce::String getLoopHistoryTip();

private:
    void setupMenu (KestrineDesign::CompactMenu& menu, const juce::StringArray& texts, int initialId,
                    std::function<void (int)> callback);
    void setupSlider (juce::Slider& slider, int textBoxWidth, int textBoxHeight, double min, double max, int value);
    void setupLabel (juce::Label& label, const juce::String& text, juce::Justification justification);
    void setupLevel (KestrineDesign::ScaleControl& control, juce::Label& label, const juce::String& caption,
                     float initial, std::function<void (float)> store);
    void showDevice (const DeviceRouting::Decision& decision);
    /** Whether the device menu holds exactly these items, with this one chosen. */
    bool menuShows (const juce::StringArray& texts, const juce::Array<int>& ids, int selectedId) const;
    void deviceMenuChanged();
    void scaleMenuChanged();
    int getScaleItemId() const;
    void scalesEdited();
    void showLanes(); // the CC button's text and the step display's lane strip
    void octaveChanged (bool minimumMoved);
    void makeLearnable(); // the controls MIDI can move, each showing the voice's field again
    void mouseUp (const juce::MouseEvent& e) override; // on the name, heard as its listener
    bool stepDisplayHasRoom() const { return visualizer.getWidth() > 0; }

    const int voiceIndex;
    VoiceParameters& voice;
    VoiceEditorHost& host;
    const juce::Colour voiceColour;

    juce::Label nameLabel;
    KestrineDesign::CompactMenu divisionMenu, scaleMenu, rootMenu;
    KestrineDesign::IgnoresPopupClicks<juce::Slider> lengthSlider; // a right-click is MIDI learn's
    juce::Label lengthLabel;
    KestrineDesign::ScaleControl lockControl, mutationControl, gateControl, humanizeControl, velocityControl;
    juce::Label lockLabel, mutationLabel, gateLabel, humanizeLabel, velocityLabel;
    KestrineDesign::IgnoresPopupClicks<juce::Slider> octaveMinSlider, octaveMaxSlider;
    juce::Label octaveMinLabel, octaveMaxLabel;
    KestrineDesign::CompactMenu deviceMenu, channelMenu;
    MiniVoiceVisualizer visualizer;
    KestrineDesign::MuteButton muteButton;
    KestrineDesign::SoloButton soloButton;
    KestrineDesign::TrashButton trashButton;
    KestrineDesign::FlatButton ccButton { "CC" }; // shows "CC 1", "CC 1 2" … while lanes are on
    ProgramField programField; // the voice's program and bank, under the CC button
    FollowsKeysToggle followsKeys { voice }; // beside the root menu
    RhythmButton rhythmButton { voice, host, voiceColour, voiceIndex }; // under the name
    LearnableControls learnable; // after the controls it marks

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceRowComponent)
};
