#pragma once

#include "base/Relaxed.h"

#include <algorithm>

/** The sound a voice asks its synth for: a program and a bank select (MSB and LSB), each 0..127 as
    it goes on the wire, or -1 for none. The editor shows the program as 1..128. A bank without a
    program selects nothing (a synth takes the bank at the next Program Change), so nothing is sent
    for it. */
struct ProgramSetting
{
    static constexpr int kNone = -1;
    static constexpr int kMaxValue = 127;

    int program = kNone;
    int bankMsb = kNone;
    int bankLsb = kNone;

    bool hasProgram() const noexcept { return program >= 0; }

    /** Each value limited to -1..127 (anything below 0 is none). */
    ProgramSetting limited() const noexcept { return { limit (program), limit (bankMsb), limit (bankLsb) }; }

    bool operator== (const ProgramSetting& other) const noexcept
    {
        return program == other.program && bankMsb == other.bankMsb && bankLsb == other.bankLsb;
    }
    bool operator!= (const ProgramSetting& other) const noexcept { return ! (*this == other); }

private:
    static int limit (int value) noexcept { return value < 0 ? kNone : std::min (value, kMaxValue); }
};

/** The voice record's program and bank: Relaxed fields, since the step display and the editor read
    them without a lock. Written only under the engine lock (SequencerEngine::setVoiceProgram and a
    load), so that a step never sees half a change. */
struct VoiceProgram
{
    Relaxed<int> program { ProgramSetting::kNone };
    Relaxed<int> bankMsb { ProgramSetting::kNone };
    Relaxed<int> bankLsb { ProgramSetting::kNone };

    ProgramSetting get() const noexcept { return { program.load(), bankMsb.load(), bankLsb.load() }; }

    /** Stores `setting`, limited (ProgramSetting::limited). */
    void set (const ProgramSetting& setting) noexcept
    {
        const auto s = setting.limited();
        program = s.program;
        bankMsb = s.bankMsb;
        bankLsb = s.bankLsb;
    }
};
