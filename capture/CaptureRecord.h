#pragma once

#include "midi/SendObserver.h"

#include <cstdint>

/** One thing the capture remembers: a note-on, note-off, control change or program change that
    really went out, a change of the effective tempo, or a start or stop of the transport. A plain value; outputs are named by slot
    and generation, their names are looked up afterwards. */
struct CaptureRecord
{
    enum class Kind : std::uint8_t
    {
        noteOn,
        noteOff,
        tempo,
        start,
        stop,
        controller, // a control change: `note` holds the controller, `velocity` the value
        program // a Program Change: `note` holds the program
    };

    double timeMs = 0.0; // when it happened (a note: when it was sent), on the engine's clock
    float bpm = 120.0f; // the effective tempo from this moment on
    std::uint32_t generation = 0; // notes: the generation of the output's slot
    std::uint32_t voiceId = 0; // notes: SendingVoice::id
    Kind kind = Kind::noteOn;
    std::uint8_t slot = 0; // notes: the output's slot, 0..63
    std::uint8_t channel = 1; // notes: 1..16, as on the wire
    std::uint8_t note = 0; // notes: 0..127
    std::uint8_t velocity = 0; // note-ons: 1..127; 0 otherwise
    std::uint8_t voiceNumber = 0; // notes: SendingVoice::number, 0..31

    bool isNote() const noexcept { return kind == Kind::noteOn || kind == Kind::noteOff; }
    bool isController() const noexcept { return kind == Kind::controller; }
    /** A bank select (controller 0 or 32, which no lane may send) or a program change: what sets
        the synth's sound rather than plays it. */
    bool isSoundSelect() const noexcept
    {
        return kind == Kind::program || (kind == Kind::controller && (note == 0 || note == 32));
    }
};
