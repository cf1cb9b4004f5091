#pragma once

#include "capture/CaptureRecord.h"
#include "midi/SendObserver.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace juce
{
class MidiMessage;
}

/** The sound each output and channel was last given: its program change and the bank select sent
    just before it, with the voice that sent them and when. A voice's sound is chosen at a load or
    when its device appears, perhaps long before the span a capture keeps; the capture opens with
    it, so that the file played into the synth plays with the sound that was heard.

    Threads: `sent` is called on whichever thread sends, as the recorder's record functions are:
    no lock, no allocation (fixed storage, one atomic word per output and channel and the time
    beside it). `openSpan` is the reader's, on a copy.
*/
class SoundSelections final
{
public:
    static constexpr int kSlots = 64, kChannels = 16;

    /** The pool sent `message` on `output` for `voice` at `timeMs`: a bank select (controller 0
        or 32) is kept for the program change that follows it, which is then kept as the slot's
        and channel's sound. Anything else is ignored. */
    void sent (OutputRef output, const juce::MidiMessage& message, SendingVoice voice, double timeMs) noexcept;

    /** Puts before `records` (oldest first) the sound of every output and channel whose program
        change was sent before the first of them, at that record's time and tempo: the bank select
        as it was sent, then the program change. Nothing for no records. */
    void openSpan (std::vector<CaptureRecord>& records) const;

private:
    static constexpr std::uint32_t kNoBank = 0xFFFF;

    struct Entry
    {
        // Bits 0-6 the program, 8-15 the MSB and 16-23 the LSB (0xFF: none), 24-28 the voice's
        // number, 31 set once a program went; 32-63 the voice's id. Any thread, atomic.
        std::atomic<std::uint64_t> sound { 0 };
        std::atomic<double> timeMs { 0.0 }; // when it went; any thread
        std::atomic<std::uint32_t> bank { kNoBank }; // the bank select sent since the last program
    };

    std::array<Entry, (std::size_t) kSlots * kChannels> entries;
};
