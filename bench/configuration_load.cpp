// How long a load of hostile or large configuration files takes on the message thread: each file
// is written to a temporary folder and loaded with ConfigurationFile::load into a stopped engine,
// as the Load button does. Prints one row per file (size, verdict, milliseconds, best of three)
// and a summary line.

#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** One object with `count` distinct members: {"k0000000": 0, ...}. */
std::string manyKeys (int count)
{
    std::string text = "{";
    char key[32];

    for (int i = 0; i < count; ++i)
    {
        std::snprintf (key, sizeof (key), "%s\"k%07d\":0", i == 0 ? "" : ",", i);
        text += key;
    }

    return text + "}";
}

/** A document whose "voices" hold as many objects of `members` distinct members as fit in
    `bytes`. */
std::string objectsOf (int members, std::size_t bytes)
{
    const auto object = manyKeys (members);
    std::string text = "{\"voices\":[";

    while (text.size() + object.size() + 3 < bytes)
        text += (text.back() == '[' ? "" : ",") + object;

    return text + "]}";
}

/** `arrays` arrays of `elements` zeros each. */
std::string arraysOf (int arrays, int elements)
{
    std::string one = "[";
    for (int i = 0; i < elements; ++i)
        one += i == 0 ? "0" : ",0";
    one += "]";

    std::string text = "{\"voices\":[{\"sequence\":" + one + "}";
    for (int i = 1; i < arrays; ++i)
        text += ",{\"sequence\":" + one + "}";
    return text + "]}";
}

std::string sixteenVoices()
{
    EngineRig rig;
    for (int i = 1; i < kMaxVoices; ++i)
        rig.engine->addVoice();
    return juce::JSON::toString (rig.engine->getState(), true).toStdString();
}

struct Row
{
    const char* name;
    std::string bytes;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zendrel-bench-" + juce::Uuid().toDashedString());
    folder.createDirectory();

    const Row rows[] = {
        { "16 voices as saved", sixteenVoices() },
        { "one object of 160000 keys", manyKeys (160000) },
        { "one object of 320000 keys", manyKeys (320000) },
        { "1 MiB of 1000-key objects", objectsOf (1000, 1024 * 1024) },
        { "1 MiB of 1001-key objects", objectsOf (1001, 1024 * 1024) },
        { "5 arrays of 100000 elements", arraysOf (5, 100000) },
        { "byte-order mark only", "\xef\xbb\xbf" },
    };

    std::printf ("%-30s %10s %-8s %10s\n", "file", "bytes", "verdict", "ms");
    double worstMs = 0.0;

    for (const auto& row : rows)
    {
        const auto file = folder.getChildFile ("bench.json");
        file.replaceWithData (row.bytes.data(), row.bytes.size());

        double bestMs = 1.0e300;
        bool loaded = false;

        for (int run = 0; run < 3; ++run)
        {
            EngineRig rig;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            loaded = ConfigurationFile::load (*rig.engine, file).kind == ConfigurationOutcome::Kind::loaded;
            bestMs = std::min (bestMs, juce::Time::getMillisecondCounterHiRes() - start);
        }

        worstMs = std::max (worstMs, bestMs);
        std::printf ("%-30s %10zu %-8s %10.1f\n", row.name, row.bytes.size(), loaded ? "loaded" : "refused", bestMs);
    }

    folder.deleteRecursively();
    std::printf ("configuration_load files=%zu worst_ms=%.1f\n", std::size (rows), worstMs);
    return 0;
}
