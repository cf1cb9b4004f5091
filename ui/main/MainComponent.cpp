#include "ui/main/MainComponent.h"

MainComponent::MainComponent()
{
    setSize (kWidth, kHeight);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF1A1A1A));
}
