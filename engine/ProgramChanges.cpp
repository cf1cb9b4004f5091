#include "engine/ProgramChanges.h"

namespace
{
constexpr int kBankSelectMsb = 0;
constexpr int kBankSelectLsb = 32;
} // namespace

ProgramChanges::ProgramChanges (MIDIOutputPool& p, std::vector<VoiceParameters>& v,
                                const std::vector<VoiceTiming>& t, const OwnedCriticalSection& lock)
    : pool (p), voices (v), timing (t), engineLock (lock)
{
}

int ProgramChanges::tableIndex (int slot, int channel) noexcept
{
    if (slot < 0 || slot >= MIDIOutputPool::kMaxSlots || channel < 1 || channel > MIDIOutputPool::kChannels)
        return -1;

    return slot * MIDIOutputPool::kChannels + channel - 1;
}

int ProgramChanges::listenedVoice (int slot, int channel) const noexcept
{
    if (slot < 0)
        return -1;

    for (size_t i = 0; i < voices.size() && i < timing.size(); ++i)
        if (timing[i].outputSlot == slot && voices[i].midiChannel == channel && voices[i].program.get().hasProgram())
            return (int) i;

    return -1;
}

void ProgramChanges::sendBeforeStep (int index, OutputRef output, int channel, double timeMs) noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    const int listened = listenedVoice (output.slot, channel);

    if (listened < 0)
        return;

    // The voice it listens to sends at its own step, between its own notes; a voice that is off
    // steps no more, so the first voice that steps there carries its setting.
    if (listened == index || ! voices[(size_t) listened].active)
        sendIfDue (listened, output, channel, timeMs);
}

void ProgramChanges::sendAllDue (double timeMs) noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    for (size_t i = 0; i < voices.size() && i < timing.size(); ++i)
    {
        const int slot = timing[i].outputSlot, channel = voices[i].midiChannel;

        if (listenedVoice (slot, channel) == (int) i)
            sendIfDue ((int) i, pool.getOutput (slot), channel, timeMs);
    }
}

void ProgramChanges::choose (const VoiceParameters* chosen, const ProgramSetting& setting) noexcept
{
    ZENDREL_ASSERT_HELD (engineLock);
    for (size_t i = 0; i < voices.size() && i < timing.size(); ++i)
    {
        if (&voices[i] != chosen)
            continue;

        voices[i].program.set (setting);

        // Chosen again by the voice its synth listens to, it goes again. Another voice's setting
        // there changes nothing the synth gets (or, when this one let go, differs anyway).
        const int slot = timing[i].outputSlot, channel = voices[i].midiChannel;
        if (const int entry = tableIndex (slot, channel); entry >= 0 && listenedVoice (slot, channel) == (int) i)
            sent[(size_t) entry] = {};
    }
}

void ProgramChanges::sendIfDue (int index, OutputRef output, int channel, double timeMs) noexcept
{
    const int entry = tableIndex (output.slot, channel);
    const auto setting = voices[(size_t) index].program.get();

    if (entry < 0 || ! setting.hasProgram())
        return;

    auto& last = sent[(size_t) entry];
    if (last.valid && last.generation == output.generation && last.setting == setting)
        return; // the synth has it already

    const SendingVoice voice { timing[(size_t) index].voiceId, index + 1 };

    if (setting.bankMsb >= 0)
        pool.sendController (output, channel, kBankSelectMsb, setting.bankMsb, timeMs, voice);
    if (setting.bankLsb >= 0)
        pool.sendController (output, channel, kBankSelectLsb, setting.bankLsb, timeMs, voice);

    // Counted as sent only when it went: an output that is not open gets it once it is.
    if (pool.sendProgramChange (output, channel, setting.program, timeMs, voice))
        last = { true, output.generation, setting };
}
