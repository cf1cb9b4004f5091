/*
 * Feeds one tick callback from either the frames of the component's window or a timer, and chooses
 * between them anew on start, on stop and when the component's place in a window changes. The
 * frame path drops frames by measured time; the timer path ticks on each call.
 */
#include "ui/voices/StepDisplayClock.h"

#include <utility>

namespace
{
constexpr double kLeewayMs = 0.5;
}

StepDisplayClock::StepDisplayClock (juce::Component& onScreen, std::function<void()> tick)
    : component (onScreen), onTick (std::move (tick))
{
    // Told when the component joins or leaves a window (its own hierarchy changes), to change
    // between frames and the timer.
    component.addComponentListener (this);
}

StepDisplayClock::~StepDisplayClock()
{
    component.removeComponentListener (this);
    stopTimer();
}

bool StepDisplayClock::frameTicks (double sinceTickMs, double framePeriodMs)
{
    // At 60 Hz the first frame gives 16.67 + 16.67 = 33.34, within 33.5, and is skipped; the
    // second gives 33.34 + 16.67 = 50.01 and ticks.
    return sinceTickMs + framePeriodMs > kMaxPeriodMs + kLeewayMs;
}

void StepDisplayClock::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    running = true;
    lastTickMs = lastFrameMs = juce::Time::getMillisecondCounterHiRes();
    chooseSource();
}

void StepDisplayClock::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    running = false;
    chooseSource();
}

void StepDisplayClock::chooseSource()
{
    const auto onScreen = running && component.getPeer() != nullptr;

    if (onScreen && frames.isEmpty())
        frames = juce::VBlankAttachment (&component, [this] { frame(); });
    else if (! onScreen)
        frames = juce::VBlankAttachment();

    if (running && ! onScreen)
        startTimer (kMaxPeriodMs);
    else
        stopTimer();
}

void StepDisplayClock::componentParentHierarchyChanged (juce::Component&) { chooseSource(); }

void StepDisplayClock::timerCallback() { onTick(); }

void StepDisplayClock::frame()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The exchange returns the previous frame's time while storing this one.
    const auto framePeriod = now - std::exchange (lastFrameMs, now);

    if (frameTicks (now - lastTickMs, framePeriod))
    {
        lastTickMs = now;
        onTick();
    }
}
