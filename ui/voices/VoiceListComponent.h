#pragma once

#include "ui/voices/StepDisplayClock.h"
#include "ui/voices/VoiceEditorHost.h"
#include "ui/voices/VoiceRowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The host's voices as a vertically scrolling stack of rows, 150 px high every 166 px, with a
    round add button in a strip of at most 50 px below them.

    The list is the only place that creates and destroys rows: after every change of the voice
    list (add, remove, load) all rows are made anew, so that every row's voice index and voice
    record are current again. Message thread only; the host must outlive the list. */
class VoiceListComponent final : public juce::Component
{
public:
    /** The add button: a plus, or a padlock while the list is full. No text; only the padlock has
        a tooltip, which says why nothing can be added. */
    class AddButton final : public juce::Button
    {
    public:
        AddButton();

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        /** The list holds kMaxVoices voices: the button shows the padlock and its tooltip. Set by
            the list. */
        void setListFull (bool full);
        bool isListFull() const noexcept { return listFull; }

    private:
        bool listFull = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddButton)
    };

    static constexpr int kRowInset = 16; // rows from the left of the content, and above the first
    static constexpr int kRowHeight = 150;
    static constexpr int kRowPitch = 166; // a row and the gap below it
    static constexpr int kRowWidthLess = 52; // a row is this much narrower than the viewport
    static constexpr int kContentWidthLess = 20;
    static constexpr int kAddStripHeight = 50; // at most
    static constexpr int kAddButtonSize = 32;

    explicit VoiceListComponent (VoiceEditorHost& host);
    ~VoiceListComponent() override;

    /** Destroys every row and makes one per voice of the host. Call after every change of the
        voice list that the list did not make itself (a loaded configuration). */
    void rebuildRows();

    /** Every row's scale menu anew: after a row's scale editor changed the set-up's scales. */
    void refreshScaleMenus();

    /** The rows, row i showing voice i; valid until the next rebuild. The main screen calls
        refreshDeviceMenu on each every 2000 ms. */
    const std::vector<std::unique_ptr<VoiceRowComponent>>& getRows() const noexcept { return rows; }

    /** Told by the screen whenever the transport starts or stops: while the engine plays, the
        rows' step displays are refreshed at least every 33 ms, on the window's frames (nothing
        while the window is minimised or hidden); once more when it stops, then not at all, since
        a stopped engine moves no playhead. */
    void setPlaying (bool isPlaying);
    bool isRefreshingStepDisplays() const noexcept { return stepClock.isRunning(); }
    /** The longest time between two refreshes while it plays (0 while stopped). */
    int getStepDisplayRefreshMs() const noexcept { return stepClock.getMaxPeriodMs(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void refreshStepDisplays();

    void layoutRows();
    void addVoice();
    void removeVoice (int index);

    VoiceEditorHost& host;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<VoiceRowComponent>> rows;
    AddButton addButton;
    StepDisplayClock stepClock { *this, [this] { refreshStepDisplays(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceListComponent)
};
