// Saves killed half-way: a child process saves a 16-voice set-up over the same file again and
// again and is killed with SIGKILL after a random few milliseconds, many times over. After each
// kill the file must still exist and load. Prints how many kills left the file missing, empty or
// unloadable, how many temporary files the kills left behind, and how many of those one more save
// removes once they are older than a minute. POSIX only.

#include "base/AtomicFile.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int kKills = 300;

void fillSixteenVoices (SequencerEngine& engine)
{
    for (int i = 1; i < kMaxVoices; ++i)
        engine.addVoice();
}

int countLeftovers (const juce::File& target)
{
    int count = 0;
    for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        count += AtomicFile::isTemporaryFileOf (f, target) ? 1 : 0;
    return count;
}
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zendrel-killed-saves-" + juce::Uuid().toDashedString());
    folder.createDirectory();
    const auto target = folder.getChildFile ("song.json");

    {
        EngineRig rig;
        fillSixteenVoices (*rig.engine);
        ConfigurationFile::save (*rig.engine, target);
    }

    std::mt19937 random (11);
    std::uniform_int_distribution<int> delayUs (0, 20000);
    int missing = 0, empty = 0, unloadable = 0;

    for (int kill = 0; kill < kKills; ++kill)
    {
        const pid_t child = fork();

        if (child == 0)
        {
            EngineRig rig;
            fillSixteenVoices (*rig.engine);
            for (;;)
                ConfigurationFile::save (*rig.engine, target);
        }

        usleep ((useconds_t) delayUs (random));
        ::kill (child, SIGKILL);
        waitpid (child, nullptr, 0);

        EngineRig check;
        missing += target.existsAsFile() ? 0 : 1;
        empty += target.existsAsFile() && target.getSize() == 0 ? 1 : 0;
        unloadable +=
            ConfigurationFile::load (*check.engine, target).kind == ConfigurationOutcome::Kind::loaded ? 0 : 1;
    }

    const int leftovers = countLeftovers (target);

    // Age the leftovers past the minute, as a later session would find them, and save once more.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2);
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        if (AtomicFile::isTemporaryFileOf (f, target))
            f.setLastModificationTime (longAgo);

    {
        EngineRig rig;
        ConfigurationFile::save (*rig.engine, target);
    }

    const int afterSave = countLeftovers (target);
    folder.deleteRecursively();

    std::printf ("%-34s %6d\n", "kills", kKills);
    std::printf ("%-34s %6d\n", "file missing after a kill", missing);
    std::printf ("%-34s %6d\n", "file empty after a kill", empty);
    std::printf ("%-34s %6d\n", "file not loadable after a kill", unloadable);
    std::printf ("%-34s %6d\n", "temporary files left by the kills", leftovers);
    std::printf ("%-34s %6d\n", "left after the next save", afterSave);
    std::printf ("killed_saves kills=%d missing=%d empty=%d unloadable=%d leftovers=%d after_next_save=%d\n", kKills,
                 missing, empty, unloadable, leftovers, afterSave);
    return 0;
}
