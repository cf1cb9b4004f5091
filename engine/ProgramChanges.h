#pragma once

#include "base/ThreadCheck.h"
#include "engine/VoiceParameters.h"
#include "engine/VoiceProgram.h"
#include "engine/VoiceTiming.h"
#include "midi/MIDIOutputPool.h"

#include <array>
#include <cstdint>
#include <vector>

/** Asks each voice's synth for the voice's sound: bank select (CC 0 with the MSB, CC 32 with the
    LSB, each only when set), then Program Change, on the voice's output and channel, once for each
    setting that output and channel should have. A synth reloads its sound at a Program Change and
    may swallow a note meanwhile, so a setting goes only when it has not gone there yet: not again
    at Play, at a loop, or for a second voice on the same output and channel.

    An output and channel listen to one voice: the lowest one on them with a program (the others'
    settings are not sent while it is there). What went where is kept per slot and channel, with
    the slot's generation: a setting is due there when it differs from the last one sent, when the
    output was reopened since (its device returned, and the synth may have been off), or when it
    was forgotten (a load, or the user choosing the setting again).

    While playing, a voice's due setting goes at its next step, after its note-off and before its
    note-on (its notes are legato: that is the only moment none of its notes sounds). While
    stopped, nothing sounds, and the engine sends what is due at once.

    Threads: a part of the NoteSender, called with the engine lock held (the timer thread, the MIDI
    input thread and the message thread). Allocates nothing; its table is fixed storage.
*/
class ProgramChanges final
{
public:
    /** Sends through `pool` for the engine's `voices` and their `timing` records (same length and
        order), under `engineLock`, whose holding debug builds check; all of them must outlive it. */
    ProgramChanges (MIDIOutputPool& pool, std::vector<VoiceParameters>& voices,
                    const std::vector<VoiceTiming>& timing, const OwnedCriticalSection& engineLock);

    /** Real-time path: voice `index` steps, its note ended; the step's note-on (if any) goes on
        `output` / `channel` at `timeMs`. When that output and channel listen to this voice (or to a
        voice that is off, which has no step to carry its setting) and the setting has not gone
        there, sends it now, stamped `timeMs`. */
    void sendBeforeStep (int index, OutputRef output, int channel, double timeMs) noexcept;

    /** Sends every due setting, each to its voice's output and channel as they are now, stamped
        `timeMs`. Only while no note sounds (stopped). */
    void sendAllDue (double timeMs) noexcept;

    /** Stores the voice's setting (limited); when its output and channel listen to it, counts
        what went there as not sent, so that choosing a setting sends it even when it is the one
        sent before. Nothing for a record that is not one of the voices. */
    void choose (const VoiceParameters* voice, const ProgramSetting& setting) noexcept;

    /** Counts everything as not sent: after a load, every setting goes again. */
    void forgetAll() noexcept
    {
        ZENDREL_ASSERT_HELD (engineLock);
        sent.fill ({});
    }

    /** The voice the slot's channel (1..16) listens to: the lowest with a program routed there;
        -1 for none. */
    int listenedVoice (int slot, int channel) const noexcept;

private:
    struct Sent
    {
        bool valid = false;
        std::uint32_t generation = 0;
        ProgramSetting setting;
    };

    static int tableIndex (int slot, int channel) noexcept;
    /** Sends voice `index`'s setting to `output` / `channel` unless it went there already. */
    void sendIfDue (int index, OutputRef output, int channel, double timeMs) noexcept;

    MIDIOutputPool& pool;
    std::vector<VoiceParameters>& voices; // the engine's, under the engine lock
    const std::vector<VoiceTiming>& timing; // the engine's, under the engine lock
    const OwnedCriticalSection& engineLock; // held by every caller (debug builds check)
    // Engine lock: what went to each slot and channel last.
    std::array<Sent, (size_t) MIDIOutputPool::kMaxSlots * MIDIOutputPool::kChannels> sent {};
};
