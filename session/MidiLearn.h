#pragma once

#include "engine/MidiBinding.h"
#include "engine/MidiMapHolder.h"
#include "midi/MidiInputListener.h"
#include "session/BindingPickup.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class SequencerEngine;

/** MIDI learn: the bindings of controls (BindableControls) to the controllers and notes of the
    MIDI inputs, and the learning of new ones. As a listener of the inputs it moves the bound
    controls on the MIDI input thread, straight into the engine (the voices' fields under the
    engine lock, the tempo and sync offset through the engine's setters); the one exception is the
    tempo while Link is the clock source, which the message thread passes on at its next service.
    Controls on a CC follow it (BindingPickup: "Pickup" or "Jump"; CC 0..31 with 32..63 as 14 bits
    once the second arrives); toggles on a note change at each press. One message may move several
    controls; a control may have two bindings.

    Inputs are slots at run time (the input pool's) and name and identifier in the set-up: the
    message thread tells which input each slot holds (setInputSlots) and each binding finds its
    input by identifier, else by name; one whose input is absent waits for it.

    Threads: handleInputMessage on the MIDI input thread; everything else on the message thread
    (asserted), never with the engine lock held. bindingsLock guards the live table, and is taken
    before the engine lock; the message thread holds it only to swap entries.
*/
class MidiLearn final : public MidiInputListener, public MidiMapHolder, private juce::Timer
{
public:
    /** The input in one of the pool's slots; both strings empty for a free slot. */
    struct InputName
    {
        juce::String identifier, name;
    };

    /** One control: a BindableControls index, and the voice's index for a voice's control (else -1). */
    struct Target
    {
        int control = 0;
        int voice = -1;
        bool operator== (const Target& other) const noexcept
        {
            return control == other.control && voice == other.voice;
        }
    };

    static constexpr int kMaxInputSlots = 64;
    static constexpr int kMaxBindingsPerControl = 2;
    static constexpr int kServiceIntervalMs = 15; // the message thread's share: about a frame

    /** Moves `engine`'s controls, which must outlive the learner. Registers as its MidiMapHolder. */
    explicit MidiLearn (SequencerEngine& engine);
    ~MidiLearn() override;

    // MIDI input thread -----------------------------------------------------------------------

    void handleInputMessage (int inputSlot, const juce::MidiMessage& message, double nowMs) noexcept override;

    // Message thread --------------------------------------------------------------------------

    /** The inputs the pool holds now, by slot (index = slot, at most kMaxInputSlots); every binding
        finds its input in them anew. */
    void setInputSlots (const std::vector<InputName>& slots);

    /** The next controller or note-on from any input binds to `target` (a control with two
        bindings loses its older one). False when the set-up holds kMaxBindings already. */
    bool learn (Target target, MidiBinding::Mode mode = MidiBinding::Mode::pickup);
    /** Ends learning without a binding (Esc, a click elsewhere). */
    void cancelLearning();

    /** Message thread: called whenever the inputs the learner needs open may have changed (learning
        began or ended, the bindings changed), so that its owner opens them: every listed input
        while learning, else those the bindings name. Inputs nothing needs stay closed. */
    std::function<void()> onInputsWanted;
    /** The control being learned, if any. */
    std::optional<Target> getLearning() const;

    /** Removes every binding of the control. */
    void forget (Target target);
    /** Pickup or Jump for every binding of the control. */
    void setMode (Target target, MidiBinding::Mode mode);
    /** The control's bindings, oldest first. */
    std::vector<MidiBinding> getBindingsOf (Target target) const;
    /** "CC 7 ch 1 on <input> (Pickup)" for a binding. */
    static juce::String describe (const MidiBinding& binding);

    /** What the message thread does about once a frame (its own timer calls it; tests call it):
        completes a learn the input thread caught, and passes a learned tempo on to Link. */
    void service();

    /** Any thread: grows whenever a learned message changed a control, for the screen to show it. */
    std::uint32_t getValueChanges() const noexcept { return valueChanges.load(); }
    /** Any thread: how many learned values the message thread passed on (a tempo on Link). */
    std::uint32_t getMessageThreadValues() const noexcept { return messageThreadValues.load(); }
    /** Grows whenever the bindings change (learned, forgotten, loaded, a voice removed). */
    std::uint32_t getBindingChanges() const noexcept { return bindingChanges; }

    // MidiMapHolder ------------------------------------------------------------------------------

    std::vector<MidiBinding> getBindings() const override;
    void loadBindings (const std::vector<MidiBinding>& bindings) override;
    void voiceRemoved (int index) override;

private:
    // A binding as the input thread uses it: numbers only, and its pickup state.
    struct Live
    {
        Target target;
        int slot = -1; // the input's slot; -1 while it is absent
        int channel = 1;
        MidiBinding::Source source = MidiBinding::Source::controller;
        int number = 0;
        bool jump = false;
        int msb = -1; // the last value of a CC 0..31, for its 14-bit pair
        bool fine = false; // its LSB (number + 32) has arrived: 14 bits from now on
        BindingPickup pickup;
    };

    void timerCallback() override { service(); }
    void apply (Live& live, int raw, int maxRaw) noexcept;
    void toggle (Live& live) noexcept;
    int findSlot (const MidiBinding& binding) const;
    void rebuildLive(); // from `saved`, under bindingsLock
    void bindingsChanged() { ++bindingChanges; }

    SequencerEngine& engine;

    // Message thread only.
    std::vector<MidiBinding> saved; // every binding with its input's strings, in order
    std::vector<InputName> inputSlots;
    std::optional<Target> learning;
    MidiBinding::Mode learningMode = MidiBinding::Mode::pickup;
    std::uint32_t bindingChanges = 0;

    // bindingsLock: the input thread reads and updates, the message thread replaces.
    juce::CriticalSection bindingsLock;
    std::array<Live, MidiBinding::kMaxBindings> live;
    int numLive = 0;

    // Atomics, between the input thread and the message thread.
    std::atomic<bool> catching { false }; // set by learn, cleared by the input thread's catch
    std::atomic<std::uint32_t> caught { 0 }; // the caught message, packed; 0 = none
    std::atomic<bool> linkTempoPending { false };
    std::atomic<double> linkTempoValue { 0.0 }; // the tempo's value (its units) for Link
    std::atomic<std::uint32_t> valueChanges { 0 };
    std::atomic<std::uint32_t> messageThreadValues { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
