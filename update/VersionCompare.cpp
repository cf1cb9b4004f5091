#include "update/VersionCompare.h"

#include <limits>

namespace
{
// atoi's reading of a part (white space, sign, leading digits), but saturating: the parts come
// from the network, and atoi's overflow is undefined.
int partValue (const juce::String& part)
{
    const auto trimmed = part.trim();
    auto text = trimmed.getCharPointer();
    bool negative = false;

    if (*text == '+' || *text == '-')
        negative = (text.getAndAdvance() == '-');

    constexpr long long kLimit = std::numeric_limits<int>::max();
    long long value = 0;

    for (; juce::CharacterFunctions::isDigit (*text); ++text)
        value = juce::jmin (kLimit, value * 10 + (*text - '0'));

    return (int) (negative ? -value : value);
}

int partAt (const juce::StringArray& parts, int index)
{
    return index < parts.size() ? partValue (parts[index]) : 0;
}
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsOfA = juce::StringArray::fromTokens (a.trim(), ".", "");
    const auto partsOfB = juce::StringArray::fromTokens (b.trim(), ".", "");

    for (int i = 0; i < juce::jmax (partsOfA.size(), partsOfB.size()); ++i)
    {
        const auto x = partAt (partsOfA, i);
        const auto y = partAt (partsOfB, i);

        if (x < y)
            return -1;

        if (x > y)
            return 1;
    }

    return 0;
}
