#pragma once

#include <juce_core/juce_core.h>

/** True when `address` may be handed to the system's URL opener: an http:// or https:// address
    (scheme in any case) with a host, made only of characters that a URL may hold, less ' and $.
    Anything else is refused: file paths and other schemes (the opener would run or open local
    things), and characters that a shell reads specially inside quotes (on Linux the opener passes
    the address through /bin/sh). Any thread.
*/
bool isOpenableWebAddress (const juce::String& address);

/** Opens `address` in the default web browser (juce::URL::launchInDefaultBrowser). Does not check
    the address: callers with outside input check it with isOpenableWebAddress first.
    Message thread.
*/
void openInDefaultBrowser (const juce::String& address);
