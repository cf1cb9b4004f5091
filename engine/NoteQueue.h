#pragma once

#include "engine/NoteEvent.h"
#include "engine/VoiceTables.h"

#include <array>
#include <limits>

/** The note events waiting for their send time: fixed storage, allocated once with its owner.

    First in, first out per voice: an event never leaves before an earlier one of the same voice,
    so a voice's note-off chain holds whatever the offsets do. Across voices each event leaves at
    its own time, never behind another voice's later one.

    Not thread-safe: the engine guards it with its engine lock.
*/
class NoteQueue final
{
public:
    /** Room for this many events per voice, for kMaxVoices voices. */
    static constexpr int kEventsPerVoice = 64;
    static constexpr int kCapacity = kMaxVoices * kEventsPerVoice;

    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    bool isFull() const noexcept { return count == kCapacity; }

    /** True when an event of this voice is waiting. */
    bool holdsVoice (std::uint32_t voiceId) const noexcept;

    /** Appends the event; the caller makes room first when the queue is full. */
    void push (const NoteEvent& event) noexcept;

    /** Removes the oldest event and returns it (the queue must not be empty). The oldest event
        is always first of its voice, so sending it keeps every voice's order. */
    NoteEvent popOldest() noexcept;

    /** Removes every event whose time is at most `dueMs` and that is first of its voice, and hands
        each to `send`, in queue order. `send` must not touch the queue. */
    template <typename Send>
    void takeDue (double dueMs, Send&& send)
    {
        int kept = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto& event = events[(size_t) i];

            if (event.time <= dueMs && ! holdsVoiceBefore (event.voiceId, kept))
                send (event);
            else
                events[(size_t) kept++] = event;
        }

        count = kept;
    }

    /** Forgets every event. */
    void clear() noexcept { count = 0; }

    /** Hands every event to `visit` in queue order, then empties the queue. */
    template <typename Visit>
    void drain (Visit&& visit)
    {
        for (int i = 0; i < count; ++i)
            visit (events[(size_t) i]);

        count = 0;
    }

    /** The earliest time at which an event can leave (the earliest time among the first events of
        each voice), or infinity when the queue is empty. */
    double nextDueMs() const noexcept;

private:
    bool holdsVoiceBefore (std::uint32_t voiceId, int end) const noexcept;

    std::array<NoteEvent, kCapacity> events {};
    int count = 0;
};
