/*
 * Keeps a voice's recent loops in a fixed ring and converts them to and from the document's array.
 * Two numbers describe the ring: the slot of the newest loop and how many slots count. Recording
 * moves the first forward, and loopsAgo walks back from it. Saving and loading go through these
 * same two methods, so a loaded history obeys the same limits and the same refusal of repeats as a
 * played one.
 */
#include "engine/LoopHistory.h"

#include "base/VarConversion.h"

#include <algorithm>

namespace
{
constexpr int kAbsentLength = 16; // as a voice without "sequenceLength"

// Starts from an empty PlayedLoop, so missing steps keep its defaults, and values past the length
// are ignored to keep the unused entries comparable. A lane shorter than the loop repeats its last
// value: 10, 20 with length 4 gives 10, 20, 20, 20.
PlayedLoop loopFromVar (const juce::DynamicObject& object)
{
    PlayedLoop loop;
    loop.length =
        object.hasProperty ("length") ? toLimitedInt (object.getProperty ("length"), 1, kPatternSteps) : kAbsentLength;

    const auto readSteps = [&object, &loop] (const char* name, auto& steps, auto convert)
    {
        if (const auto* values = object.getProperty (name).getArray())
            for (int i = 0; i < std::min (values->size(), loop.length); ++i)
                steps[(size_t) i] = convert (values->getReference (i));
    };
    readSteps ("sequence", loop.notes, [] (const juce::var& v) { return toLimitedInt (v, 0, 127); });
    readSteps ("gatePattern", loop.gates, [] (const juce::var& v) { return toBool (v); });

    // A history saved before lanes has none: the lanes then keep what they have at a restore.
    if (const auto* lanes = object.getProperty ("ccValues").getArray())
        for (int lane = 0; lane < std::min (lanes->size(), CcLane::kMaxLanes); ++lane)
            if (const auto* values = lanes->getReference (lane).getArray(); values != nullptr && ! values->isEmpty())
                for (int i = 0; i < loop.length; ++i)
                    loop.ccValues[(size_t) lane][(size_t) i] =
                        toLimitedInt ((*values)[std::min (i, values->size() - 1)], 0, 127);
    return loop;
}
} // namespace

void LoopHistory::record (const PlayedLoop& loop) noexcept
{
    // A pass the same as the newest adds nothing: a loop held still would push out every other.
    if (loop.length < 1 || (count.load() > 0 && loop == loopsAgo (1)))
        return;

    // The newest slot starts at 15, so the first loop goes to (15 + 1) % 16 = 0. Clearing resets
    // just the count, and recording then goes on from wherever the slot stands.
    const int slot = (newest.load() + 1) % kCapacity;
    auto& entry = entries[(size_t) slot];
    entry.length = std::min (loop.length, kPatternSteps);

    for (size_t i = 0; i < (size_t) kPatternSteps; ++i)
    {
        entry.notes[i] = loop.notes[i];
        entry.gates[i] = loop.gates[i];
        for (size_t lane = 0; lane < entry.ccValues.size(); ++lane)
            entry.ccValues[lane][i] = loop.ccValues[lane][i];
    }

    newest = slot;
    // Once the count stays at 16, the slot after the newest holds the oldest loop, which the next
    // record overwrites.
    count = std::min (count.load() + 1, kCapacity);
}

PlayedLoop LoopHistory::loopsAgo (int n) const noexcept
{
    PlayedLoop loop;

    if (n < 1 || n > count.load())
        return loop;

    // Adding kCapacity keeps the index from going negative: with the newest in slot 2, five loops
    // ago is (2 - 4 + 16) % 16 = 14.
    const auto& entry = entries[(size_t) ((newest.load() - (n - 1) + kCapacity) % kCapacity)];
    loop.length = entry.length;

    // Steps past the length keep the constructor's defaults, which the comparison in record relies
    // on.
    for (size_t i = 0; i < (size_t) loop.length; ++i)
    {
        loop.notes[i] = entry.notes[i];
        loop.gates[i] = entry.gates[i];
        for (size_t lane = 0; lane < entry.ccValues.size(); ++lane)
            loop.ccValues[lane][i] = entry.ccValues[lane][i];
    }

    return loop;
}

juce::var LoopHistory::toVar() const
{
    juce::Array<juce::var> loops;

    for (int n = 1; n <= size(); ++n)
    {
        const auto loop = loopsAgo (n);
        juce::Array<juce::var> notes, gates;

        for (size_t i = 0; i < (size_t) loop.length; ++i)
        {
            notes.add (loop.notes[i]);
            gates.add (loop.gates[i]);
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("length", loop.length);
        object->setProperty ("sequence", notes);
        object->setProperty ("gatePattern", gates);

        if (loop.hasLane (0) || loop.hasLane (1))
        {
            juce::Array<juce::var> lanes;
            for (size_t lane = 0; lane < loop.ccValues.size(); ++lane)
            {
                if (! loop.hasLane (lane))
                {
                    // A void holds the place of a lane that was off, because a lane is known by
                    // its position in the array; loading skips it and leaves the lane without
                    // values.
                    lanes.add (juce::var());
                    continue;
                }

                juce::Array<juce::var> values;
                for (size_t i = 0; i < (size_t) loop.length; ++i)
                    values.add (loop.ccValues[lane][i]);
                lanes.add (values);
            }
            object->setProperty ("ccValues", lanes);
        }

        loops.add (juce::var (object));
    }

    return loops;
}

void LoopHistory::fromVar (const juce::Array<juce::var>& loops)
{
    // Emptied first, so that the first loop recorded is not compared with one from the old
    // history. Neighbouring equal loops in the array merge into one.
    clear();

    // Newest first in the file: the oldest is kept first.
    for (int i = std::min (loops.size(), kCapacity); --i >= 0;)
        if (const auto* object = loops.getReference (i).getDynamicObject())
            record (loopFromVar (*object));
}
