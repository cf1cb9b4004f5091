// Sixteen voices at 1/32 and 300 BPM played from a keyboard: 10 000 random key presses and
// releases, in both modes, latched and held, while notes sound and while patterns change length
// and scale. Every note must end at the pitch it was sent at, every in-scale note stay in its
// voice's scale, and each key take effect from each following voice's next step, never earlier.
#include "engine/KeyTranspose.h"
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <vector>

namespace
{
constexpr int kKeysSlot = 0;

bool inScale (int note, const ScaleDegrees& degrees, int root)
{
    const int pitchClass = ((note - root) % 12 + 12) % 12;
    return std::find (degrees.intervals.begin(), degrees.intervals.begin() + degrees.count, pitchClass)
           != degrees.intervals.begin() + degrees.count;
}

/** How far a note lies above the degree of its scale at or below it (0: in the scale). */
int aboveDegree (int note, const ScaleDegrees& degrees, int root)
{
    for (int distance = 0; distance < 12; ++distance)
        if (inScale (note - distance, degrees, root))
            return distance;
    return -1;
}

/** The keyboard as the musician knows it: which key transposes, worked out without the engine. */
struct KeyboardModel
{
    std::vector<int> held; // in press order
    int latched = -1;
    bool latch = false;

    int active() const { return latch ? latched : (held.empty() ? -1 : held.back()); }
};
} // namespace

TEST (KeyTransposeProperty, EveryKeyMovesTheNextStepsAndNoNoteHangs)
{
    EngineRig rig (2027);
    auto& engine = *rig.engine;
    auto& keys = engine.getKeyTranspose();
    std::mt19937 random (99);
    const auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    while (engine.getNumVoices() < kMaxVoices)
        engine.addVoice();

    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5; // 1/32
        voice->midiChannel = i + 1;
        voice->lock = 0.6f;
        voice->mutation = 0.5f; // kept steps nudged, some off the scale
        voice->gateProbability = 0.8f;
        voice->scale = pick (0, 15);
        voice->rootNote = pick (0, 11);
        voice->octaveMin = i == 0 ? 8 : pick (0, 4); // voice 0 at the top, voice 1 at the bottom
        voice->octaveMax = i == 1 ? 0 : std::max (voice->octaveMin.load(), pick (4, 8));
        voice->sequenceLength = pick (2, 32);
        voice->followsKeys = i % 5 != 4;
        engine.setVoiceDevice (voice, "dev-a", "Device A");
        RandomSource draws ((std::uint32_t) (i + 1));
        voice->regenerate (draws);
    }

    engine.setTempo (300.0f);
    keys.setInputSlot (kKeysSlot);
    KeyboardModel model;
    KeysSettings settings = keys.getSettings();

    // Per voice, the pitches its steps must sound, in order (from the steps as each was made).
    std::array<std::deque<int>, kMaxVoices> expected;
    std::array<int, kMaxVoices> lastStep;
    lastStep.fill (-1);
    int transpositions = 0, inScaleNotes = 0, offScaleNotes = 0, transposedSteps = 0;

    engine.start();

    const auto observeSteps = [&]
    {
        for (int i = 0; i < kMaxVoices; ++i)
        {
            const auto* voice = engine.getVoice (i);
            const int step = voice->currentStep;

            // A voice steps at most once a run, and a loop of two or more steps never stays put.
            if (step == lastStep[(size_t) i])
                continue;

            lastStep[(size_t) i] = step;

            if (! voice->gatePattern[(size_t) step])
                continue;

            const int note = voice->sequence[(size_t) step];
            const int key = voice->followsKeys ? model.active() : -1;
            const auto degrees = voice->getScaleDegrees (nullptr);
            const int root = voice->rootNote;
            int sent = note;

            if (key >= 0 && ! settings.inScale)
            {
                sent = note + key - settings.centreNote;
                while (sent > 127) sent -= 12;
                while (sent < 0) sent += 12;
            }
            else if (key >= 0)
            {
                sent = KeyTranspose::move (note, key - settings.centreNote, true, degrees, root);

                if (inScale (note, degrees, root))
                {
                    ++inScaleNotes;
                    EXPECT_TRUE (inScale (sent, degrees, root)) << note << " left its scale as " << sent;
                }
                else
                {
                    ++offScaleNotes;
                    // It moves with the degree below it, at the same distance above it (which
                    // may land on the next degree where the scale moves by a semitone).
                    EXPECT_TRUE (inScale (sent - aboveDegree (note, degrees, root), degrees, root))
                        << "a mutated note " << note << " keeps its distance from the degree below, not " << sent;
                }
            }

            transposedSteps += sent != note ? 1 : 0;
            expected[(size_t) i].push_back (sent);
        }
    };

    while (transpositions < 10'000)
    {
        // The timer's work, observed after each run; the keys come between runs.
        for (int runs = pick (1, 6); runs > 0; --runs)
        {
            rig.clock.setMs (std::max (engine.runDueWork(), rig.clock.nowMs() + 0.001));
            observeSteps();
        }

        switch (pick (0, 19))
        {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
            {
                const int key = pick (36, 84);
                keys.handleInputMessage (kKeysSlot, juce::MidiMessage::noteOn (pick (1, 16), key, (juce::uint8) 100), 0.0);
                model.held.erase (std::remove (model.held.begin(), model.held.end(), key), model.held.end());
                model.held.push_back (key);
                model.latched = key;
                ++transpositions;
                break;
            }
            case 8: case 9: case 10: case 11: case 12: case 13:
                if (! model.held.empty())
                {
                    const int key = model.held[(size_t) pick (0, (int) model.held.size() - 1)];
                    keys.handleInputMessage (kKeysSlot, juce::MidiMessage::noteOff (1, key), 0.0);
                    model.held.erase (std::remove (model.held.begin(), model.held.end(), key), model.held.end());
                    ++transpositions;
                }
                break;
            case 14:
                settings.inScale = ! settings.inScale;
                keys.setSettings (settings);
                break;
            case 15:
                settings.latch = model.latch = ! settings.latch;
                keys.setSettings (settings);
                break;
            case 16:
                engine.getVoice (pick (0, kMaxVoices - 1))->sequenceLength = pick (2, 32);
                break;
            case 17:
            {
                auto* voice = engine.getVoice (pick (0, kMaxVoices - 1));
                voice->scale = pick (0, 15);
                voice->rootNote = pick (0, 11);
                break;
            }
            default:
                break; // more time for notes to sound
        }
    }

    engine.stop();

    // Each voice's note-ons, in order, are the pitches its steps made; stopping drops at most the
    // one step still queued.
    const auto sent = rig.devices.getSent();
    for (int i = 0; i < kMaxVoices; ++i)
    {
        std::vector<int> played;
        for (const auto& s : sent)
            if (s.message.isNoteOn() && s.message.getChannel() == i + 1)
                played.push_back (s.message.getNoteNumber());

        const auto& wanted = expected[(size_t) i];
        ASSERT_LE (played.size(), wanted.size()) << "voice " << i;
        EXPECT_LE (wanted.size() - played.size(), 1u) << "voice " << i;
        for (size_t n = 0; n < played.size(); ++n)
            ASSERT_EQ (played[n], wanted[n]) << "voice " << i << ", its note " << n;
    }

    const NoteLedger ledger (sent);
    EXPECT_TRUE (ledger.getHungNotes().empty()) << ledger.getHungNotes().size() << " notes hang";
    EXPECT_EQ (ledger.getNoteOnCount(), ledger.getNoteOffCount());

    // The run went where it had to: many notes moved, in scale and off it.
    EXPECT_GT (transposedSteps, 10'000);
    EXPECT_GT (inScaleNotes, 1'000);
    EXPECT_GT (offScaleNotes, 100);
}
