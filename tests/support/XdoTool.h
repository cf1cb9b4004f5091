#pragma once

#include "tests/support/MessagePump.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

/** Runs one xdotool command (pointer and key events through the X server's XTEST) to its end while
    the message loop keeps running, then lets the events arrive. Message thread only. */
inline bool xdotool (const juce::String& arguments)
{
    juce::ChildProcess process;
    if (! process.start ("xdotool " + arguments, 0))
        return false;

    pumpMessagesUntil ([&] { return ! process.isRunning(); }, 10000);
    const bool ok = ! process.isRunning() && process.getExitCode() == 0;
    process.kill();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    return ok;
}
