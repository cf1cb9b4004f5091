#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop (message thread only) until `done` returns true or `timeoutMs` of real
    time have passed; returns whether `done` came true. The time-out only keeps a broken test from
    hanging: pass one far beyond what a correct program needs.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}
