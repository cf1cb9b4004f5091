#pragma once

#include <array>
#include <cstddef>

/** How late the sender's notes leave: the last 1000 note-ons' sent minus intended time, in fixed
    storage, so recording one costs a clock read and a store on the real-time path. The p99 is
    worked out from a copy, off that path.

    Threads: a part of SequencerEngine, under the engine lock (recorded by whichever engine thread
    sends, copied by the message thread). */
class SendLateness final
{
public:
    static constexpr size_t kNotes = 1000;

    void record (double latenessMs) noexcept
    {
        latenesses[next] = (float) latenessMs;
        next = (next + 1) % kNotes;
        count = count < kNotes ? count + 1 : kNotes;
    }

    /** The p99 (nearest rank) of what this copy holds, in ms; false when it holds nothing. */
    bool p99 (double& resultMs) const;

private:
    std::array<float, kNotes> latenesses {};
    size_t next = 0, count = 0;
};
