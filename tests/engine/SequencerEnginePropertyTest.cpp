// A long random run of everything a user, a clock sender, the load command and a musician pulling
// and replugging cables can do to the engine, loops brought back from a voice's history and its rhythm
// (swing, Euclidean gates, ratchets, directions) changed among it.
// Whatever happens, every note that sounded must end (on a device that was unplugged meanwhile, by
// the all-notes-off of its return), and shutdown adds only the all-notes-off sweep.
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class RandomRun
{
public:
    RandomRun (EngineRig& r, std::uint32_t seed) : rig (r), random (seed) {}

    void step()
    {
        auto& engine = *rig.engine;
        const int count = engine.getNumVoices();
        auto* voice = engine.getVoice (pick (0, count - 1));

        switch (pick (0, 31))
        {
            case 0:
            case 24:
            case 25: engine.start(); break;
            case 1: engine.stop(); break;
            case 2: engine.addVoice(); break;
            case 3: engine.removeVoice (pick (-1, count)); break;
            case 4: voice->division = pick (0, 5); break;
            case 5: voice->sequenceLength = pick (1, 32); break;
            case 6: voice->midiChannel = pick (1, 16); break;
            case 7: engine.setVoiceDevice (voice, device(), {}); break;
            case 8: voice->isMuted = pick (0, 1) == 1; break;
            case 9: voice->isSolo = pick (0, 3) == 0; break;
            case 10: voice->gateProbability = (float) pick (0, 4) / 4.0f; voice->lock = (float) pick (0, 4) / 4.0f; break;
            case 11: voice->mutation = (float) pick (0, 2) / 2.0f; voice->humanize = (float) pick (0, 2) / 2.0f; break;
            case 12: voice->scale = pick (0, 15); voice->rootNote = pick (0, 11); voice->octaveMin = pick (0, 8); voice->octaveMax = pick (0, 8); break;
            case 13: voice->velocity = pick (1, 127); voice->active = pick (0, 5) != 0; engine.voiceTimingEdited(); break;
            case 14: engine.setTempo ((float) pick (20, 300)); break;
            case 15: engine.setClockSource (pick (0, 1) == 0 ? ClockSource::Internal : ClockSource::MidiClock); break;
            case 16: engine.setSyncOffsetMs ((float) pick (-50, 50)); break;
            case 17:
            {
                static const juce::MidiMessage transport[] = { juce::MidiMessage::midiStart(),
                                                               juce::MidiMessage::midiStop(),
                                                               juce::MidiMessage::midiContinue() };
                rig.feed (transport[pick (0, 2)]);
                break;
            }
            case 18: rig.feedTicks (pick (1, 40), 60000.0 / (pick (60, 240) * 24.0), 1.0); break;
            case 19: rig.clock.advanceMs (2100.0); rig.runFor (150.0); break; // the clock goes quiet
            case 20: load(); break;
            case 21: rig.pool->refreshDevices(); break;
            case 22: unplug(); break;
            case 23:
            case 26: replug(); break; // a cable stays out for a while, not for good
            // As the timer thread plays: the next operation may come between a note's scheduling
            // and its sending.
            case 28: rig.playUntilAnEventWaits (pick (1, 300)); break;
            case 29: rig.playFor (pick (1, 300)); break;
            case 27: restore (voice); rig.runFor (pick (1, 300)); break;
            case 31: changeRhythm (*voice); rig.runFor (pick (1, 300)); break;
            default: rig.runFor (pick (1, 300)); break;
        }
    }

    /** Plugs every device in again and lets the housekeeping see it. */
    void replugAll()
    {
        while (replug())
            ;
    }

private:
    static constexpr const char* kDevices[] = { "dev-a", "dev-b" };

    /** A cable is pulled; the pool learns of it at the next refresh, a little later. */
    void unplug()
    {
        rig.devices.removeOutput (kDevices[pick (0, 1)]);
        rig.runFor (pick (0, 50));
        rig.pool->refreshDevices();
    }

    /** A pulled cable goes back in; the next refresh sees it. False when none was out. */
    bool replug()
    {
        const auto listed = rig.devices.getAvailableOutputs();
        for (const juce::String identifier : kDevices)
        {
            const auto isIt = [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; };
            if (std::none_of (listed.begin(), listed.end(), isIt))
            {
                rig.devices.addOutput (identifier, identifier == "dev-a" ? "Device A" : "Device B");
                rig.runFor (pick (0, 50));
                rig.pool->refreshDevices();
                return true;
            }
        }
        return false;
    }

    int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

    juce::String device()
    {
        static const char* names[] = { "dev-a", "dev-b", "dev-a", "dev-b", "", "unplugged" };
        return names[pick (0, 5)];
    }

    /** Swing, gate mode, Euclidean hits, ratchets and direction change, playing or not. */
    void changeRhythm (VoiceParameters& voice)
    {
        auto& r = voice.rhythm;
        r.swing = 0.5f + 0.05f * (float) pick (0, 5);
        r.gateMode = pick (0, 1);
        r.euclidHits = pick (0, voice.sequenceLength);
        r.euclidRotation = pick (0, 40);
        r.ratchetProbability = (float) pick (0, 2) / 2.0f;
        r.ratchetCount = pick (2, 4);
        r.ratchetDecay = (float) pick (0, 5) / 10.0f;
        r.direction = pick (0, 3);
    }

    /** A loop of the voice's history comes back, while it plays or not. */
    void restore (VoiceParameters* voice)
    {
        const auto history = rig.engine->getLoopHistory (voice);
        if (! history.empty())
            rig.engine->restoreLoop (voice, history[(size_t) pick (0, (int) history.size() - 1)]);
    }

    /** What the load command does: stop, apply, start again if it was playing. */
    void load()
    {
        auto& engine = *rig.engine;
        auto document = engine.getState();
        if (auto* voices = document["voices"].getArray(); voices != nullptr && pick (0, 2) == 0)
            voices->removeRange (0, pick (0, voices->size()));

        const bool wasPlaying = engine.isPlaying();
        engine.stop();
        engine.setState (document);
        if (wasPlaying)
            engine.start();
    }

    EngineRig& rig;
    std::mt19937 random;
};
} // namespace

TEST (SequencerEngineProperty, NoNoteIsLeftSoundingWhateverHappens)
{
    for (std::uint32_t seed : { 1u, 2u, 3u, 4u, 5u })
    {
        EngineRig rig (seed);
        rig.makeSteady (0);
        rig.engine->setSmoothing (seed % 2 == 0); // a followed clock's steps on the tracker's line
        RandomRun run (rig, seed);

        for (int i = 0; i < 15000; ++i)
            run.step();

        rig.engine->stop();
        run.replugAll();
        const auto sent = rig.devices.getSent();
        const NoteLedger ledger (sent);
        EXPECT_GT (ledger.getNoteOnCount(), 300) << "seed " << seed << ": the run hardly played";
        EXPECT_TRUE (ledger.getHungNotes().empty()) << "seed " << seed << ": " << ledger.getHungNotes().size()
                                                     << " notes left sounding";
        EXPECT_TRUE (rig.pool->getSoundingNotes().empty()) << "seed " << seed;

        const auto before = sent.size();
        rig.engine.reset();
        rig.pool.reset();
        const auto after = rig.devices.getSent();
        for (size_t i = before; i < after.size(); ++i)
            EXPECT_TRUE (after[i].message.isAllNotesOff()) << "seed " << seed << ": shutdown sent more than all-notes-off";
    }
}
