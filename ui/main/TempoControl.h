#pragma once

#include "ui/main/TempoReadout.h"
#include "ui/widgets/IgnoresPopupClicks.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Session;

/** The header's tempo input: the readout (which may be typed into) and the slider beside it, and
    the wheel over either, one BPM a notch. Every way in ends on the slider and goes from there to
    the session. The readout follows the tempo that plays, ignoring moves of less than 0.6 BPM;
    while the MIDI clock sets the tempo the slider is greyed and inert and the readout only reads.

    It paints nothing and takes no clicks of its own: between its parts the header lies beneath.
    Message thread only; the session must outlive it. */
class TempoControl final : public juce::Component
{
public:
    static constexpr float kTempoHysteresisBpm = 0.6f;
    static constexpr float kDisabledAlpha = 0.5f;
    static constexpr double kWheelStepBpm = 1.0; // one notch of the wheel
    // A smooth wheel (a touch pad) moves the tempo by one step for each this much of its travel.
    static constexpr float kSmoothWheelNotch = 50.0f / 256.0f;
    static constexpr int kReadoutWidth = 80, kGap = 8; // the slider takes the rest

    /** Shows the session's tempo on both. */
    explicit TempoControl (Session& session);

    void resized() override;
    /** Over the slider or the readout, while the tempo is the session's own: one BPM a notch. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The housekeeping tick: the readout shows the tempo that plays (and on Link the slider a
        peer's tempo, unless it is being dragged). */
    void updateReadout();
    /** The housekeeping tick: the slider and typing work while the tempo is the session's own. */
    void updateEnabled();
    /** The next updateReadout shows the tempo as it is, however little it moved (a new clock). */
    void forgetShownTempo() noexcept { lastShownTempo = -1; }
    /** After a set-up was loaded: the slider shows the session's tempo (without writing it back),
        the readout its tempo taken anew. */
    void showSessionTempo();
    /** The slider, which carries the tooltip (MIDI learn adds its bindings to it). */
    juce::Slider& getSlider() noexcept { return slider; }

private:
    void sliderChanged();
    /** The user's tempo (typed, or moved by the wheel) on the slider, then on to the session. */
    void applyTempo (double bpm);

    Session& session;
    TempoReadout readout;
    KestrineDesign::IgnoresPopupClicks<juce::Slider> slider; // a right-click is MIDI learn's
    int lastShownTempo = -1; // the readout's whole BPM; -1: the next reading is taken unchanged
    float smoothWheelTravel = 0.0f; // a smooth wheel's travel not yet turned into tempo steps

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoControl)
};
