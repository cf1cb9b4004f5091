#include "update/VersionCompare.h"

#include <gtest/gtest.h>

TEST (VersionCompare, ComparesDottedVersionsPartByPart)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    const Case cases[] = {
        { "1.0.0", "1.0.0", 0 },
        { "1.0", "1.0.0", 0 },        // missing parts count as 0
        { "1.10", "1.9", 1 },         // numbers, not text
        { "1.2.3", "1.2.4", -1 },
        { "2.0-beta", "2.0", 0 },     // a trailing suffix is ignored
        { "1.rc1", "1.0", 0 },        // a part that begins with a letter is 0
        { "1.rc1", "1.1", -1 },
        { "1..2", "1.0.2", 0 },       // two dots in a row give an empty part
        { " 1.2 ", "1.2", 0 },        // surrounding spaces
        { "1. 3", "1.3", 0 },         // spaces inside a part
        { "", "0.0", 0 },
        { "0.9", "1.0.0", -1 },
        { "1.99999999999999999999", "1.2147483646", 1 }, // saturates instead of overflowing
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}
