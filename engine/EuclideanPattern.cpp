#include "engine/EuclideanPattern.h"

#include <algorithm>
#include <array>

namespace
{
/** A group of Bjorklund's procedure: a string of up to 32 steps, position 0 in bit 0. */
struct Group
{
    std::uint32_t bits = 0;
    int length = 0;

    void append (const Group& other) noexcept
    {
        bits |= other.bits << length;
        length += other.length;
    }
};
} // namespace

std::uint32_t EuclideanPattern::published (int hits, int steps) noexcept
{
    const int n = std::clamp (steps, 1, kMaxSteps);
    const int k = std::clamp (hits, 0, n);

    if (k == 0)
        return 0;
    if (k == n)
        return n == 32 ? 0xffffffffu : (1u << n) - 1u;

    // Start with k groups "x" and n - k groups ".", then move the remainder groups under the
    // front groups one each, until at most one remainder group is left. The first move always
    // happens (E(5,6) = x.xxxx, not xxxxx.).
    std::array<Group, kMaxSteps> groups {};
    for (int i = 0; i < n; ++i)
        groups[(size_t) i] = { i < k ? 1u : 0u, 1 };

    int front = k, remainder = n - k;

    do
    {
        const int moved = std::min (front, remainder);

        for (int i = 0; i < moved; ++i)
            groups[(size_t) i].append (groups[(size_t) (front + i)]);

        // The groups left over (of either kind) become the new remainder, right after the front.
        const int leftFront = front - moved, leftRemainder = remainder - moved;

        if (leftFront > 0)
        {
            remainder = leftFront; // already in place, right after the first `moved` groups
            front = moved;
        }
        else
        {
            for (int i = 0; i < leftRemainder; ++i)
                groups[(size_t) (moved + i)] = groups[(size_t) (front + moved + i)];

            remainder = leftRemainder;
            front = moved;
        }
    } while (remainder > 1);

    Group whole;
    for (int i = 0; i < front + remainder; ++i)
        whole.append (groups[(size_t) i]);

    return whole.bits;
}

std::uint32_t EuclideanPattern::stepHits (int hits, int steps, int rotation) noexcept
{
    const int n = std::clamp (steps, 1, kMaxSteps);
    const auto pattern = published (hits, n);
    const int r = ((rotation % n) + n) % n;

    // Step s plays position (s - 1 - r) mod n: rotation 0 puts position 0 on step 1.
    std::uint32_t result = 0;
    for (int s = 0; s < n; ++s)
        if ((pattern >> (((s - 1 - r) % n + 2 * n) % n)) & 1u)
            result |= 1u << s;

    return result;
}
