#pragma once

#include "base/ThreadCheck.h"
#include "engine/KeysSettings.h"
#include "engine/VoiceTables.h"
#include "midi/MidiInputListener.h"

#include <array>
#include <atomic>
#include <cstdint>

struct VoiceParameters;
class UserScales;

/** The transpose keyboard: hears the keys of one input slot and channel, and moves the notes of
    every voice that follows keys as they go out.

    A key moves the voices by its distance from the centre note: "Chromatic" by that many
    semitones; "In scale" by that many degrees of each voice's own scale, the distance counted on
    the scale laid from the centre (a key between degrees counts as the degree below). A note in
    its scale stays in it; one off the scale keeps its distance from the degree below it. Notes
    leaving 0..127 come back by octaves. With "Latch" the last key pressed stays; without it the
    last key still held transposes, and no key held means no transposition.

    Threads: handleInputMessage runs on the MIDI input thread and touches only atomics and its own
    held-key list (one input thread at a time). transpose() runs wherever a step's note is made
    (engine lock) and reads atomics only, so a key reaches the next step without a lock. Settings
    are written on the message thread; the input's strings are message-thread only.
*/
class KeyTranspose final : public MidiInputListener
{
public:
    KeyTranspose() = default;

    /** The note `note` of `voice` as it goes out now (unchanged when the voice does not follow
        keys or no key transposes). `userScales` names the voice's user scale, if it is on one.
        Any thread; allocates nothing. */
    int transpose (const VoiceParameters& voice, int note, const UserScales* userScales) const noexcept;

    /** `note` moved for a key `semitones` from the centre: by semitones, or (inScale) by degrees of
        `degrees` laid from `root` (0..11); kept within 0..127 by octaves. */
    static int move (int note, int semitones, bool inScale, const ScaleDegrees& degrees, int root) noexcept;

    /** The key that transposes now, or -1 for none. Any thread. */
    int getActiveKey() const noexcept;

    // Message thread ------------------------------------------------------------------------

    /** Channel, centre, mode and latch take effect at once (clamped into range); the input it
        names is the session's to open. */
    void setSettings (const KeysSettings& settings);
    KeysSettings getSettings() const;

    /** No input's keys count any more (the keys held stay until setInputSlot). */
    void stopListening() noexcept { inputSlot.store (-1); }
    /** The input slot whose keys count (-1: none), with no key held or latched. Call it after
        stopListening() once no delivery is in flight (MidiInputPool::waitForDeliveries). */
    void setInputSlot (int slot);
    int getInputSlot() const noexcept { return inputSlot.load(); }

    /** The next key pressed on the input becomes the centre instead of transposing. */
    void captureCentre (bool on) noexcept { capturingCentre.store (on); }
    bool isCapturingCentre() const noexcept { return capturingCentre.load(); }

    // MIDI input thread ---------------------------------------------------------------------

    void handleInputMessage (int slot, const juce::MidiMessage& message, double nowMs) noexcept override;

private:
    void press (int key) noexcept;
    void releaseKey (int key) noexcept;
    void clearKeys() noexcept;

    // Message thread writes, every thread reads; atomic.
    std::atomic<int> inputSlot { -1 };
    std::atomic<int> channel { KeysSettings::kOmni };
    std::atomic<int> centreNote { KeysSettings::kDefaultCentre };
    std::atomic<bool> inScale { false }, latch { false }, capturingCentre { false };

    // Written on the MIDI input thread (and by setInputSlot while nothing delivers), read by the
    // engine's threads; atomic.
    std::atomic<int> latchedKey { -1 }; // the last key pressed
    std::atomic<int> heldKey { -1 }; // the last key pressed of those still held

    // MIDI input thread only (setInputSlot clears them while nothing delivers).
    OneThreadAtATime inputThread;
    std::array<std::int8_t, 128> held {}; // held keys, oldest first
    int numHeld = 0;

    // Message thread only.
    juce::String inputId, inputName;

    JUCE_DECLARE_NON_COPYABLE (KeyTranspose)
};
