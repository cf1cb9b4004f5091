/*
 * Applies one set of colours, font and alignment to the labels and sliders passed in, leaving
 * their bounds, ranges and callbacks untouched.
 */
#include "ui/main/HeaderStyle.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

namespace
{
const juce::Colour kLabelColour { 0xFFAAAAAA };
const juce::Colour kSliderTrack { 0xFF2C2C2C };
// The leading 4C is the alpha, 76 of 255, so the background is about 30% opaque and what lies
// behind it shows through.
const juce::Colour kSliderBackground { 0x4C4A4A4A };
} // namespace

void HeaderStyle::styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, kLabelColour);
    label.setFont (KestrineDesign::makeFont (kLabelFontHeight));
}

void HeaderStyle::styleSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setColour (juce::Slider::trackColourId, kSliderTrack);
    slider.setColour (juce::Slider::thumbColourId, KestrineDesign::Palette::accentGreen);
    slider.setColour (juce::Slider::backgroundColourId, kSliderBackground);
}
