/*
 * Ties one line of controls to each controller lane of the voice, with the voice's lane as the
 * only record: a control's callback writes its value there and calls edited, and showLine copies
 * the lane back onto the controls. Switching a lane on or off goes through the host instead, and
 * the line is then read back. The callbacks hold references into the voice's lanes, so those must
 * stay where they are while the panel lives.
 */
#include "ui/voices/CcLanePanel.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
void styleNumber (juce::Slider& slider, double min, double max, juce::Colour accent)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, 22);
    slider.setRange (min, max, 1.0);
    slider.setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::getOutline());
    slider.setColour (juce::Slider::thumbColourId, accent);
}

void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (KestrineDesign::makeFont (13.0f));
    label.setColour (juce::Label::textColourId, Palette::textSecondary);
    label.setJustificationType (juce::Justification::centredRight);
}
} // namespace

// Searches from `wanted`, once limited to the range, to one end, then from `wanted` again to the
// other, so the second pass can still find a number when the first runs off the end. If 32 is
// refused and its neighbours are allowed, 32 gives 33 upwards and 31 downwards. The default comes
// back only if no number passes.
int CcLanePanel::allowedController (int wanted, bool upwards)
{
    wanted = juce::jlimit (1, CcLane::kMaxController, wanted);
    for (int pass = 0; pass < 2; ++pass, upwards = ! upwards)
        for (int c = wanted; c >= 1 && c <= CcLane::kMaxController; c += upwards ? 1 : -1)
            if (CcLane::isAllowedController (c))
                return c;
    return CcLane::kDefaultController;
}

CcLanePanel::CcLanePanel (VoiceParameters& v, VoiceEditorHost& h, juce::Colour a) : voice (v), host (h), accent (a)
{
    for (int lane = 0; lane < CcLane::kMaxLanes; ++lane)
        setUpLine (lane);

    // The third kMargin pays for the half margin resized leaves after each of the two lines: 16 +
    // 2 * 28 + 8 = 80. More lanes would need more.
    setSize (kWidth, 2 * kMargin + CcLane::kMaxLanes * kLineHeight + kMargin);
}

void CcLanePanel::setUpLine (int lane)
{
    auto& line = lines[(size_t) lane];
    auto& l = voice.ccLanes[(size_t) lane];

    line.on.setButtonText ("Lane " + juce::String (lane + 1));
    line.on.setColour (juce::ToggleButton::textColourId, Palette::textPrimary);
    line.on.setColour (juce::ToggleButton::tickColourId, accent);
    line.on.onClick = [this, lane]
    {
        host.setCcLaneEnabled (voice, lane, lines[(size_t) lane].on.getToggleState());
        showLine (lane);
        edited();
    };

    styleLabel (line.controllerLabel, "CC");
    styleNumber (line.controller, 1, CcLane::kMaxController, accent);
    line.controller.onValueChange = [this, lane, &l]
    {
        auto& slider = lines[(size_t) lane].controller;
        const int wanted = (int) slider.getValue();
        // The lane still holds the previous number, which gives the direction of the step: from 31
        // to 32 looks upwards, from 33 to 32 downwards. A fixed direction would leave the buttons
        // stuck on one side of a refused number.
        const int allowed = allowedController (wanted, wanted > l.controller);
        // Silent, or the corrected number would set off this callback again.
        slider.setValue (allowed, juce::dontSendNotification);
        l.controller = allowed;
        edited();
    };

    styleLabel (line.rangeLabel, "range");
    styleNumber (line.minimum, 0, 127, accent);
    line.minimum.onValueChange = [this, lane, &l]
    {
        l.minValue = (int) lines[(size_t) lane].minimum.getValue();
        edited();
    };
    styleNumber (line.maximum, 0, 127, accent);
    line.maximum.onValueChange = [this, lane, &l]
    {
        l.maxValue = (int) lines[(size_t) lane].maximum.getValue();
        edited();
    };

    line.ownLock.setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    line.ownLock.setColour (juce::ToggleButton::tickColourId, accent);
    line.ownLock.setTooltip ("Off: the lane keeps its values as the voice's lock keeps its notes");
    line.ownLock.onClick = [this, lane, &l]
    {
        // The button says the opposite of the field: lit means the lane does not follow the
        // voice's lock. showLine then frees or greys the lock slider.
        l.followsVoiceLock = ! lines[(size_t) lane].ownLock.getToggleState();
        showLine (lane);
        edited();
    };

    line.lock.setSliderStyle (juce::Slider::LinearHorizontal);
    line.lock.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 22);
    line.lock.setRange (0.0, 1.0, 0.01);
    line.lock.setColour (juce::Slider::thumbColourId, accent);
    line.lock.setColour (juce::Slider::trackColourId, Palette::panel);
    line.lock.setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    line.lock.onValueChange = [this, lane, &l]
    {
        l.lock = (float) lines[(size_t) lane].lock.getValue();
        edited();
    };

    for (juce::Component* part : { (juce::Component*) &line.on, (juce::Component*) &line.controllerLabel,
                                   (juce::Component*) &line.controller, (juce::Component*) &line.rangeLabel,
                                   (juce::Component*) &line.minimum, (juce::Component*) &line.maximum,
                                   (juce::Component*) &line.ownLock, (juce::Component*) &line.lock })
        addAndMakeVisible (part);

    // Comes after the ranges are set, since a slider clips the value it is given to its range.
    showLine (lane);
}

void CcLanePanel::showLine (int lane)
{
    auto& line = lines[(size_t) lane];
    const auto& l = voice.ccLanes[(size_t) lane];
    const bool on = l.enabled;

    // No notifications here, or showing a lane would run the callbacks and count as an edit; a
    // lock of 0.333 would be written back as 0.33, the slider's step being 0.01.
    line.on.setToggleState (on, juce::dontSendNotification);
    line.controller.setValue (l.controller, juce::dontSendNotification);
    line.minimum.setValue (l.minValue, juce::dontSendNotification);
    line.maximum.setValue (l.maxValue, juce::dontSendNotification);
    line.ownLock.setToggleState (! l.followsVoiceLock, juce::dontSendNotification);
    line.lock.setValue (l.lock.load(), juce::dontSendNotification);

    // The on button is not in this list: greyed, it could not switch the lane on again.
    for (juce::Component* part : { (juce::Component*) &line.controller, (juce::Component*) &line.minimum,
                                   (juce::Component*) &line.maximum, (juce::Component*) &line.ownLock })
        part->setEnabled (on);
    line.lock.setEnabled (on && ! l.followsVoiceLock);
}

void CcLanePanel::edited()
{
    if (onLanesEdited)
        onLanesEdited();
}

void CcLanePanel::paint (juce::Graphics& g) { g.fillAll (Palette::background); }

void CcLanePanel::resized()
{
    auto area = getLocalBounds().reduced (kMargin);

    for (auto& line : lines)
    {
        auto row = area.removeFromTop (kLineHeight).reduced (0, 2);
        line.on.setBounds (row.removeFromLeft (76));
        line.controllerLabel.setBounds (row.removeFromLeft (28));
        line.controller.setBounds (row.removeFromLeft (84));
        line.rangeLabel.setBounds (row.removeFromLeft (52));
        line.minimum.setBounds (row.removeFromLeft (84));
        row.removeFromLeft (4);
        line.maximum.setBounds (row.removeFromLeft (84));
        row.removeFromLeft (8);
        line.ownLock.setBounds (row.removeFromLeft (84));
        // The lock slider takes what is left of the row: 680 - 16 - 504 = 160 pixels.
        line.lock.setBounds (row);
        area.removeFromTop (kMargin / 2);
    }
}
