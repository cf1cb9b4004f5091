#pragma once

#include "ui/voices/VoiceRowComponent.h"

#include <gtest/gtest.h>

/** The children of a voice row, found by the order in which the row adds them (which the tests
    thereby check too): name, division, scale, root, length and its label, each level bar followed
    by its label, each octave slider followed by its label, device, channel, step display, mute,
    solo, remove, controller lanes, program, follows keys, rhythm. */
class VoiceRowParts final
{
public:
    enum Child
    {
        name,
        division,
        scale,
        root,
        length,
        lengthLabel,
        lock,
        lockLabel,
        mutation,
        mutationLabel,
        gate,
        gateLabel,
        humanize,
        humanizeLabel,
        velocity,
        velocityLabel,
        octaveMin,
        octaveMinLabel,
        octaveMax,
        octaveMaxLabel,
        device,
        channel,
        visualizer,
        mute,
        solo,
        trash,
        cc,
        program,
        followsKeys,
        rhythm,
        numChildren
    };

    explicit VoiceRowParts (juce::Component& r) : row (r) { EXPECT_EQ (row.getNumChildComponents(), numChildren); }

    template <typename Type>
    Type& get (Child child) const
    {
        auto* c = dynamic_cast<Type*> (row.getChildComponent (child));
        if (c == nullptr)
            throw std::runtime_error ("the row's child " + std::to_string ((int) child)
                                      + " is not of the expected type");
        return *c;
    }

    juce::Label& label (Child child) const { return get<juce::Label> (child); }
    juce::ComboBox& menu (Child child) const { return get<juce::ComboBox> (child); }
    juce::Slider& slider (Child child) const { return get<juce::Slider> (child); }
    KestrineDesign::ScaleControl& level (Child child) const { return get<KestrineDesign::ScaleControl> (child); }
    juce::Button& button (Child child) const { return get<juce::Button> (child); }
    juce::Component& child (Child c) const { return *row.getChildComponent (c); }

    /** The text a level bar shows. */
    juce::String levelText (Child child) const
    {
        auto* text = dynamic_cast<juce::Label*> (level (child).getChildComponent (0));
        return text != nullptr ? text->getText() : juce::String ("<no label>");
    }

    /** Types `text` into a slider's text box and presses return. */
    void type (Child child, const juce::String& text) const
    {
        for (auto* c : slider (child).getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (c))
                box->setText (text, juce::sendNotificationSync);
    }

private:
    juce::Component& row;
};
