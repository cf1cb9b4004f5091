#include "update/WebAddress.h"

#include <cstring>

namespace
{
// RFC 3986's unreserved and reserved characters and '%', without ' and $ (see the header).
bool isAllowedCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    return c != 0 && juce::String ("-._~:/?#[]@!&()*+,;=%").containsChar (c);
}

juce::String afterScheme (const juce::String& address)
{
    for (auto scheme : { "http://", "https://" })
        if (address.startsWithIgnoreCase (scheme))
            return address.substring ((int) std::strlen (scheme));

    return {};
}
} // namespace

bool isOpenableWebAddress (const juce::String& address)
{
    const auto rest = afterScheme (address);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);

    if (host.isEmpty())
        return false;

    for (auto c : address)
        if (! isAllowedCharacter (c))
            return false;

    return true;
}

void openInDefaultBrowser (const juce::String& address)
{
    juce::URL (address).launchInDefaultBrowser();
}
