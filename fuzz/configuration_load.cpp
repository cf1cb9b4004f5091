// Any bytes, taken as the content of a configuration file, go through the whole load path of a
// playing engine over the recording MIDI fake: the size and nesting guard, the JSON parser,
// setState, and the restart. The engine then has to hold what the rest of the program relies on
// (1 to 16 voices, every voice field within its range, 32 notes and 32 gates, a limited sync
// offset; the tempo alone is taken from the file unlimited), play on with whatever was loaded,
// and end every note when it stops.

#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void require (bool holds, const char* what)
{
    if (! holds)
    {
        std::fprintf (stderr, "broken after loading: %s\n", what);
        std::abort();
    }
}

bool within (int value, int lo, int hi) { return value >= lo && value <= hi; }
bool within (float value, float lo, float hi) { return value >= lo && value <= hi; } // false for NaN

void requireSoundState (SequencerEngine& engine)
{
    require (within (engine.getNumVoices(), 1, kMaxVoices), "1 to 16 voices");
    require (within (engine.getSyncOffsetMs(), SequencerEngine::kMinSyncOffsetMs, SequencerEngine::kMaxSyncOffsetMs),
             "sync offset within -50..50");

    for (int i = 0; i < engine.getNumVoices(); ++i)
    {
        const auto& v = *engine.getVoice (i);
        require (within (v.midiChannel, 1, 16), "channel 1..16");
        require (within (v.division, 0, 5), "division 0..5");
        require (within (v.sequenceLength, 1, kPatternSteps), "length 1..32");
        require (within (v.scale, 0, 15), "scale 0..15");
        require (within (v.rootNote, 0, 11), "root 0..11");
        require (within (v.octaveMin, 0, 8) && within (v.octaveMax, 0, 8), "octaves 0..8");
        require (v.octaveMin <= v.octaveMax, "octaveMin <= octaveMax");
        require (within (v.lock, 0.0f, 1.0f) && within (v.mutation, 0.0f, 1.0f)
                     && within (v.gateProbability, 0.0f, 1.0f) && within (v.humanize, 0.0f, 1.0f),
                 "reals 0..1");
        require (within (v.velocity, 1, 127), "velocity 1..127");
        require (v.sequence.size() == (size_t) kPatternSteps, "32 notes");
        require (v.gatePattern.size() == (size_t) kPatternSteps, "32 gates");

        for (const auto& note : v.sequence)
            require (within (note, 0, 127), "notes 0..127");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A fresh engine for every input, so that a finding replays from its file alone.
    EngineRig rig (1);
    rig.makeSteady (0); // on "dev-a", which files the program wrote also name
    rig.engine->start();
    rig.runFor (1);
    require (! rig.pool->getSoundingNotes().empty(), "a note sounds before the load");

    const auto before = juce::JSON::toString (rig.engine->getState(), true);
    const auto outcome = ConfigurationFile::loadData (*rig.engine, data, size);
    require (rig.engine->isPlaying(), "still playing");

    if (outcome.kind == ConfigurationOutcome::Kind::loaded)
    {
        require (rig.pool->getSoundingNotes().empty(), "every old note ended");

        for (int i = 0; i < rig.engine->getNumVoices(); ++i)
            require (rig.engine->getVoice (i)->currentStep == 0 && rig.engine->getVoice (i)->currentNote == -1,
                     "a fresh start");
    }
    else
    {
        require (outcome.kind == ConfigurationOutcome::Kind::loadFailed, "loaded or refused");
        require (juce::JSON::toString (rig.engine->getState(), true) == before, "a refused file changes nothing");
    }

    requireSoundState (*rig.engine);

    rig.runFor (2000, 20.0);
    rig.engine->stop();
    require (rig.pool->getSoundingNotes().empty(), "every note ended after stop");
    return 0;
}
