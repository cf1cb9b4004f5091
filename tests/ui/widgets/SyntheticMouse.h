#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events made by hand, for driving components that have no window (tests, the gallery). */
namespace SyntheticMouse
{
/** An event at `position` in `component`, as if the main mouse had produced it; `downPosition` is
    where the current press began. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods = {},
                                 juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1,
                             false);
}
} // namespace SyntheticMouse
