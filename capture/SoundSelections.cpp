/*
 * Remembers the last program change per output slot and channel, with its bank select, and writes
 * them out again as records at the head of a span. sent() gathers bank bytes in an entry until a
 * program change seals them, with the voice, into one atomic word. openSpan() reads those words
 * and turns the ones older than the span into records.
 */
#include "capture/SoundSelections.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>

namespace
{
// Tells program 0 without a sound sent before from an entry still at its initial 0.
constexpr std::uint64_t kValid = std::uint64_t { 1 } << 31;
// Sent values are masked to 0x7F, so 0xFF cannot be a real bank byte.
constexpr std::uint32_t kNoByte = 0xFF;

int entryIndex (int slot, int channel) noexcept
{
    // JUCE gives channel 0 for messages without a channel, such as SysEx, so they end here. Slot
    // 2, channel 3 gives 34.
    if (slot < 0 || slot >= SoundSelections::kSlots || channel < 1 || channel > SoundSelections::kChannels)
        return -1;
    return slot * SoundSelections::kChannels + channel - 1;
}
} // namespace

void SoundSelections::sent (OutputRef output, const juce::MidiMessage& message, SendingVoice voice,
                            double timeMs) noexcept
{
    const int index = entryIndex (output.slot, message.getChannel());

    if (index < 0)
        return;

    auto& entry = entries[(size_t) index];

    if (message.isController() && (message.getControllerNumber() == 0 || message.getControllerNumber() == 32))
    {
        // The MSB in bits 0-7, the LSB in 8-15; the other byte as it was since the last program.
        const auto shift = message.getControllerNumber() == 0 ? 0u : 8u;
        const auto bank = entry.bank.load (std::memory_order_relaxed);
        const auto value = (std::uint32_t) message.getControllerValue() & 0x7Fu;
        // From 0xFFFF, controller 0 with value 1 gives 0xFF01, then controller 32 with value 2
        // gives 0x0201.
        entry.bank.store ((bank & ~(0xFFu << shift)) | (value << shift), std::memory_order_relaxed);
    }
    else if (message.isProgramChange())
    {
        // Taking the bank also clears it, so a later program change without a bank select does not
        // inherit this one.
        const auto bank = entry.bank.exchange (kNoBank, std::memory_order_relaxed);
        const std::uint64_t sound = ((std::uint64_t) voice.id << 32) | kValid
                                    | ((std::uint64_t) (voice.number & 0x1F) << 24) | ((std::uint64_t) bank << 8)
                                    | (std::uint64_t) (message.getProgramChangeNumber() & 0x7F);
        // The time goes first: a reader that acquires the new sound also sees its time, or a newer
        // one.
        entry.timeMs.store (timeMs, std::memory_order_relaxed);
        entry.sound.store (sound, std::memory_order_release);
    }
}

void SoundSelections::openSpan (std::vector<CaptureRecord>& records) const
{
    if (records.empty())
        return;

    const auto& first = records.front();
    // Collected apart, because inserting into records would invalidate the reference to its first
    // element.
    std::vector<CaptureRecord> opening;

    for (int index = 0; index < kSlots * kChannels; ++index)
    {
        const auto& entry = entries[(size_t) index];
        const auto sound = entry.sound.load (std::memory_order_acquire);

        // A program sent within the span is in it already.
        if ((sound & kValid) == 0 || entry.timeMs.load (std::memory_order_relaxed) >= first.timeMs)
            continue;

        CaptureRecord r;
        r.timeMs = first.timeMs;
        r.bpm = first.bpm;
        r.slot = (std::uint8_t) (index / kChannels);
        r.channel = (std::uint8_t) (index % kChannels + 1);
        r.voiceId = (std::uint32_t) (sound >> 32);
        r.voiceNumber = (std::uint8_t) ((sound >> 24) & 0x1F);

        const std::uint32_t msb = (sound >> 8) & 0xFF, lsb = (sound >> 16) & 0xFF;
        r.kind = CaptureRecord::Kind::controller;
        // The bank goes ahead of the program, since a synth applies it at the next program change.
        for (const auto& [controller, value] : { std::pair { 0u, msb }, std::pair { 32u, lsb } })
        {
            if (value == kNoByte)
                continue;
            r.note = (std::uint8_t) controller;
            r.velocity = (std::uint8_t) value;
            opening.push_back (r);
        }

        r.kind = CaptureRecord::Kind::program;
        r.note = (std::uint8_t) (sound & 0x7F);
        r.velocity = 0;
        opening.push_back (r);
    }

    // All of these carry the first record's time, so the list stays in time order.
    records.insert (records.begin(), opening.begin(), opening.end());
}
