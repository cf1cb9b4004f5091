/*
 * Checks which strings isOpenableWebAddress accepts: http and https addresses with a host, the
 * scheme in either case, including a port, query, fragment or percent escape. Other schemes, bare
 * paths and certain characters are refused.
 */
#include "update/WebAddress.h"

#include <gtest/gtest.h>

TEST (WebAddress, OnlyPlainWebAddressesMayBeOpened)
{
    struct Case
    {
        const char* address;
        bool openable;
    };

    // From the shell expansion row on, scheme and host match accepted rows, so the path's
    // characters must cause the refusal. The leading space row shows that input is not trimmed
    // first.
    const Case cases[] = {
        { "https://zendrel.example/download/1.2", true },
        { "http://zendrel.example", true },
        { "HTTPS://ZENDREL.EXAMPLE/get?v=1.2&os=linux#top", true },
        { "https://[::1]:8443/a_b-c~d.e/%20", true },
        { "", false },
        { "https://", false },              // no host
        { "https:///etc/passwd", false },
        { "file:///usr/bin/xterm", false },
        { "/usr/bin/xterm", false },
        { "zendrel.example/download", false },
        { "javascript:alert(1)", false },
        { "ftp://zendrel.example/get", false },
        { " https://zendrel.example", false },
        { "https://zendrel.example/$(touch /tmp/x)", false }, // shell expansion
        { "https://zendrel.example/\";touch /tmp/x;\"", false },
        { "https://zendrel.example/'x'", false },
        { "https://zendrel.example/`id`", false },
        { "https://zendrel.example/a\\b", false },
        { "https://zendrel.example/\nx", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isOpenableWebAddress (juce::String::fromUTF8 (c.address)), c.openable) << c.address;

    // The two escaped bytes are the UTF-8 form of one accented letter, so even a letter is refused
    // outside ASCII.
    EXPECT_FALSE (isOpenableWebAddress (juce::String::fromUTF8 ("https://zendrel.example/caf\xc3\xa9")));
}
