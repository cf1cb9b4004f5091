#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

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

/** Runs the message loop (message thread only) until every message posted before the call has
    been delivered, for example a combo box's asynchronous change notification. */
inline bool deliverPostedMessages()
{
    // Messages are delivered in the order they were posted: once this one has run, so have they.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return *delivered; });
}
