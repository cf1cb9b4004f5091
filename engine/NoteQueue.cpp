/*
 * Keeps waiting events packed at the front of the array in arrival order, so an event is first of
 * its voice when no lower index holds that voice.
 */
#include "engine/NoteQueue.h"

#include <algorithm>

bool NoteQueue::holdsVoice (std::uint32_t voiceId) const noexcept
{
    return holdsVoiceBefore (voiceId, count);
}

void NoteQueue::push (const NoteEvent& event) noexcept
{
    jassert (! isFull());

    if (! isFull())
        events[(size_t) count++] = event;
}

NoteEvent NoteQueue::popOldest() noexcept
{
    jassert (! isEmpty());
    const auto oldest = events[0];
    std::move (events.begin() + 1, events.begin() + count, events.begin());
    --count;
    return oldest;
}

// Later events of a voice are skipped, as they cannot leave yet: with A at 10, A at 5 and B at 8,
// the result is 8.
double NoteQueue::nextDueMs() const noexcept
{
    auto next = std::numeric_limits<double>::infinity();

    for (int i = 0; i < count; ++i)
        if (! holdsVoiceBefore (events[(size_t) i].voiceId, i))
            next = std::min (next, events[(size_t) i].time);

    return next;
}

bool NoteQueue::holdsVoiceBefore (std::uint32_t voiceId, int end) const noexcept
{
    for (int i = 0; i < end; ++i)
        if (events[(size_t) i].voiceId == voiceId)
            return true;

    return false;
}
