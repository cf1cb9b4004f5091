// The timing benchmark's rhythm condition: every voice swung and ratcheting, its notes told apart
// as steps and repeats, its lateness measured against the times its notes could keep.
#pragma once

#include "engine/SequencerEngine.h"
#include "engine/Swing.h"
#include "tests/support/RecordingMidiDevices.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace RhythmFigures
{
constexpr float kSwing = 0.66f;
constexpr float kRatchetProbability = 0.5f;
constexpr int kRatchetCount = 4;

/** Swing 66 % and ratchets of 4 on half the steps on every voice; each step's note one above the
    step before it (so that a note-on repeating the one before it on its channel is a repeat). */
inline void setUp (SequencerEngine& engine)
{
    for (int i = 0; i < engine.getNumVoices(); ++i)
    {
        auto* voice = engine.getVoice (i);
        for (size_t step = 0; step < voice->sequence.size(); ++step)
            voice->sequence[step] = 40 + (int) step;
        voice->rhythm.swing = kSwing;
        voice->rhythm.ratchetProbability = kRatchetProbability;
        voice->rhythm.ratchetCount = kRatchetCount;
    }
}

struct Figures
{
    std::vector<double> lateness; // ms, every note-on, repeats included
    std::vector<double> unmoved; // ms, the note-ons whose ideal is their own time (none held)
    long steps = 0, repeats = 0, lost = 0, doubled = 0;
    long held = 0; // note-ons whose own time came before their voice's previous note left, so waited for it
};

/** The figures of `sent`, played from `originMs` with steps `stepMs` long: a step's note-on may
    not leave before the timer tick after the one that decided its voice's previous step (the
    humanize offset is drawn there), and no note-on before its voice's previous one (a voice's
    events leave in order). A step is lost when its slot (up to the last step, which the tail
    plays on its slot) sent no note; doubled when a note-on time appears twice, or a step sends
    more than kRatchetCount notes. */
inline Figures analyse (const std::vector<RecordingMidiDevices::Sent>& sent, double originMs, double stepMs,
                        double tickMs)
{
    Figures f;
    const auto decidingTick = [originMs, tickMs] (double t)
    { return originMs + std::floor ((t - originMs) / tickMs) * tickMs; };

    struct Voice
    {
        int lastNote = -1, notesInStep = 0;
        double lastIdeal = -1.0e300, lastStepIdeal = -1.0e300, lastStepMeant = -1.0e300;
        long steps = 0;
        std::set<double> meant;
    };
    std::map<int, Voice> voices;

    for (const auto& s : sent)
    {
        if (! s.message.isNoteOn())
            continue;
        auto& v = voices[s.message.getChannel()];
        const double meant = s.message.getTimeStamp();
        const bool repeat = s.message.getNoteNumber() == v.lastNote;
        double ideal = std::max (meant, v.lastIdeal);
        if (! repeat && v.steps > 0)
            ideal = std::max (ideal, decidingTick (v.lastStepIdeal) + tickMs);
        f.held += ideal > meant ? 1 : 0;
        f.lateness.push_back (s.timeMs - ideal);
        if (! (ideal > meant))
            f.unmoved.push_back (s.timeMs - ideal);

        if (! v.meant.insert (meant).second)
            ++f.doubled;

        if (repeat)
        {
            ++f.repeats;
            if (++v.notesInStep > kRatchetCount)
                ++f.doubled;
        }
        else
        {
            ++f.steps;
            ++v.steps;
            v.notesInStep = 1;
            v.lastStepIdeal = ideal;
            v.lastStepMeant = meant;
        }
        v.lastNote = s.message.getNoteNumber();
        v.lastIdeal = ideal;
    }

    for (const auto& [channel, v] : voices)
    {
        // The tail plays without humanize: the last step lies on its swung slot.
        const auto lastSlot = (long) std::llround ((v.lastStepMeant - originMs) / stepMs);
        f.lost += std::max (0L, lastSlot + 1 - v.steps);
    }

    return f;
}
} // namespace RhythmFigures
