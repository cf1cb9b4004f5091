#pragma once

#include "session/ClockHealth.h"
#include "ui/main/ClockStrip.h"
#include "ui/widgets/FlatButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Session;

/** The sync panel's part for the clock Zendrel follows: the smoothing setting and, while a MIDI
    input is the clock source, that clock's health as the tracker sees it (its tempo, jitter,
    drift, dropouts and pulses too fast to pass on) beside how late our own notes leave, and below
    them the strip of its last seconds (ClockStrip). The owner shows a new reading at every
    housekeeping tick. Message thread only; the session must outlive
    the section. */
class ClockInSection final : public juce::Component
{
public:
    static constexpr int kHeight = 24 + 32 + 2 * 18 + 4 + ClockStrip::kHeight;

    explicit ClockInSection (Session& session);

    /** Shows `health` (repainting only when the text changes), and while following the strip
        of the clock's last seconds. */
    void show (const ClockHealth& health);

    /** The figures as the panel writes them, two lines (empty while not following). */
    static juce::StringArray describe (const ClockHealth& health);

    juce::Button& getSmoothingToggle() noexcept { return smoothing; }
    ClockStrip& getStrip() noexcept { return strip; }
    const juce::StringArray& getShownLines() const noexcept { return lines; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void showToggle();

    Session& session;
    KestrineDesign::FlatButton smoothing { "Smoothing" };
    juce::StringArray lines;
    ClockStrip strip { session }; // below the lines, while following

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockInSection)
};
