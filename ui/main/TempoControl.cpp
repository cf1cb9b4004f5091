#include "ui/main/TempoControl.h"

#include "session/Session.h"
#include "sync/TempoGrid.h"
#include "ui/main/HeaderStyle.h"

#include <cmath>

TempoControl::TempoControl (Session& s) : session (s)
{
    // The header beneath takes the clicks between the parts (its right-click menu).
    setInterceptsMouseClicks (false, true);

    readout.setIntegerValue ((int) TempoGrid::playingTempo (session.getTempo()));
    readout.onTempoTyped = [this] (int bpm) { applyTempo (bpm); };
    readout.setTooltip ("Double-click to type a tempo (20 to 300 BPM); the wheel moves it 1 BPM a notch");
    readout.setComponentID ("tempoReadout");
    addAndMakeVisible (readout);

    HeaderStyle::styleSlider (slider);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (SequencerEngine::kMinTempo, SequencerEngine::kMaxTempo, 1.0);
    slider.setValue (session.getTempo(), juce::dontSendNotification);
    slider.onValueChange = [this] { sliderChanged(); };
    // The slider's own wheel step is a share of its range (8 BPM here); this moves 1 instead.
    slider.setScrollWheelEnabled (false);
    slider.setTooltip ("Drag to set the tempo, Ctrl+drag for fine steps; the wheel moves it 1 BPM a notch");
    slider.setComponentID ("tempoSlider");
    addAndMakeVisible (slider);
}

void TempoControl::resized()
{
    auto area = getLocalBounds();
    readout.setBounds (area.removeFromLeft (kReadoutWidth));
    area.removeFromLeft (kGap);
    slider.setBounds (area);
}

void TempoControl::sliderChanged()
{
    const auto value = slider.getValue();
    session.setTempo ((float) value);
    readout.setIntegerValue ((int) value);
}

void TempoControl::applyTempo (double bpm)
{
    // The slider limits it to its range and whole numbers; the session takes the slider's value
    // even when that equals the slider's old one (a file's tempo may lie beyond the slider's range).
    slider.setValue (bpm, juce::dontSendNotification);
    sliderChanged();
}

void TempoControl::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto* over = event.originalComponent;
    const bool overTempo = over == &slider || over == &readout || readout.isParentOf (over);

    if (! overTempo || ! slider.isEnabled())
        return;

    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    int notches = 0;

    if (wheel.isSmooth)
    {
        smoothWheelTravel += delta;
        notches = (int) (smoothWheelTravel / kSmoothWheelNotch);
        smoothWheelTravel -= (float) notches * kSmoothWheelNotch;
    }
    else
    {
        // A notched wheel's event is one notch, whatever distance the system gives it.
        notches = delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
    }

    if (notches != 0)
        applyTempo (slider.getValue() + notches * kWheelStepBpm);
}

void TempoControl::updateReadout()
{
    // The followed clock's estimate wavers; a change of less than 0.6 BPM is not shown. A file's
    // tempo may lie anywhere (1e18, infinity, 0): the readout shows what plays, 0..1000, which
    // also keeps the conversion to a whole number defined.
    const float tempo = TempoGrid::playingTempo (session.getTempo());

    if (lastShownTempo < 0 || std::abs (tempo - (float) lastShownTempo) >= kTempoHysteresisBpm)
        lastShownTempo = (int) std::round (tempo);

    readout.setIntegerValue (lastShownTempo); // repaints only when the number changes

    // On a Link session a peer may move the tempo: the slider follows, unless it is being dragged.
    if (session.getClockSource() == ClockSource::Link && ! slider.isMouseButtonDown())
        slider.setValue (session.getTempo(), juce::dontSendNotification);
}

void TempoControl::updateEnabled()
{
    const bool ownTempo = session.getClockSource() != ClockSource::MidiClock;
    slider.setEnabled (ownTempo);
    slider.setAlpha (ownTempo ? 1.0f : kDisabledAlpha);
    readout.setEditable (ownTempo);
}

void TempoControl::showSessionTempo()
{
    slider.setValue (session.getTempo(), juce::dontSendNotification);
    forgetShownTempo();
    updateReadout();
}
