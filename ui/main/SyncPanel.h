#pragma once

#include "ui/main/ClockInSection.h"
#include "ui/main/KeysSection.h"
#include "ui/main/LinkSection.h"
#include "ui/main/HoverTooltips.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class Session;

/** The sync panel, opened from the header's Sync button (or Ctrl+Shift+K): a row per MIDI output
    with its clock toggle and send offset, and whether clock goes out while stopped; below them the
    followed clock's part (ClockInSection: smoothing, and the clock's health while following), the
    Link part (LinkSection) and the transpose keyboard (KeysSection). Every control writes the session at once; the panel keeps no settings
    of its own. An output chosen for clock that is not listed now keeps its row, marked
    "(not connected)".

    Message thread only. The session must outlive the panel (a call-out box owns it). */
class SyncPanel final : public juce::Component
{
public:
    static constexpr int kWidth = 460;
    static constexpr int kRowHeight = 32;
    static constexpr int kInset = 12;
    static constexpr int kTitleHeight = 24;

    explicit SyncPanel (Session& session);
    ~SyncPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One output's row: exposed so that tests can press and drag them. */
    struct Row
    {
        juce::String identifier, name;
        bool connected = true;
        juce::Label label;
        KestrineDesign::FlatButton clockToggle { "Clock" };
        juce::Slider offsetSlider;
    };

    const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }
    juce::Button& getClockWhileStoppedToggle() noexcept { return clockWhileStopped; }
    ClockInSection& getClockIn() noexcept { return clockIn; }

    /** Shows a new reading of the followed clock's health (the housekeeping tick's). */
    void showClockHealth (const ClockHealth& health)
    {
        clockIn.show (health);
        linkSection.showIgnored (health.linkIgnored);
    }
    LinkSection& getLinkSection() noexcept { return linkSection; }
    KeysSection& getKeysSection() noexcept { return keysSection; }

private:
    void addRow (const juce::String& identifier, const juce::String& name, bool connected);
    void rowChanged (Row& row);
    static void showToggle (juce::Button& toggle);

    Session& session;
    std::vector<std::unique_ptr<Row>> rows;
    KestrineDesign::FlatButton clockWhileStopped { "Clock while stopped" };
    ClockInSection clockIn { session };
    LinkSection linkSection { session }; // below the outputs: the Link session's peers and start/stop sync
    KeysSection keysSection { session }; // last: the transpose keyboard
    // The panel is a window of its own (a call-out box), which the screen's tooltips do not reach.
    HoverTooltips tooltips { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncPanel)
};
