#pragma once

#include "update/UpdateStatus.h"

#include <juce_core/juce_core.h>

/** What one update check produces. Made on the check thread and handed, by value, to the message
    thread. `valid` is false unless a usable release-information document was read; the other
    fields mean nothing then.
*/
struct CheckResult
{
    bool valid = false;
    UpdateStatus status = UpdateStatus::none;
    juce::String latestVersion;
    juce::String updateUrl;
};
