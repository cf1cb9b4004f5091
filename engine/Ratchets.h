#pragma once

#include "engine/NoteEvent.h"
#include "engine/StepGenerator.h"
#include "engine/VoiceRhythm.h"

/** Ratchets: a sounding step that ratchets sends its note `count` times, evenly within the step's
    length (after swing). The repeats are legato like every note: each is an event of the same
    voice, note and channel whose legato chain ends the repeat before it just before it starts,
    and the last sounds until the voice's next step (the step's length runs to the next step's
    own time, humanize included). Their velocity may fall by a decay a repeat.

    Plain functions; called by the scheduler under the engine lock. No allocation: the repeats go
    into the sender's fixed queue. */
namespace Ratchets
{
/** How many notes a step of this voice sends: 1 when it rests or does not ratchet, else the
    voice's count (2..4). Draws one number only when the step sounds and the ratchet probability
    is above 0, so that a voice without ratchets draws nothing. */
int drawCount (const VoiceRhythm& rhythm, bool sounds, RandomSource& random);

/** The velocity of repeat `repeat` (0 = the step's own note) of a step sent at `velocity` with
    `decay` (0..0.5) lost at each repeat; at least 1. */
int repeatVelocity (int velocity, float decay, int repeat) noexcept;

/** Repeats must lie at least this far apart (ms): a step too short for its count (humanize
    may bring the next step close) plays once. */
constexpr double kMinRepeatGapMs = 1.0;

/** Hands the repeats 1..count-1 of `first` (the step's own event, sent already) to `submit`, the
    repeat i at first.time + i x spanMs / count, carrying no controller values (the step sent
    them); none when the step does not sound or is too short for them. */
template <typename Submit>
void sendRepeats (const NoteEvent& first, int count, double spanMs, float decay, Submit&& submit)
{
    if (first.note < 0 || count < 2 || ! (spanMs / (double) count >= kMinRepeatGapMs))
        return;

    auto repeat = first;
    repeat.previousNote = first.note;
    repeat.ccController.fill (-1);

    for (int i = 1; i < count; ++i)
    {
        repeat.time = first.time + (double) i * spanMs / (double) count;
        repeat.velocity = repeatVelocity (first.velocity, decay, i);
        submit (repeat);
    }
}
} // namespace Ratchets
