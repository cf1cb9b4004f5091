/*
 * Turns incoming controller and note-on messages into moves of bound controls, and catches one
 * such message to make a new binding. Two tables hold the bindings: `saved`, with input names,
 * belongs to the message thread, and `live`, numbers only, is what the input thread walks under
 * bindingsLock. Changes go to `saved` first and rebuildLive copies them across. The other way, the
 * input thread hands over a caught message or a Link tempo through atomics, which service picks up
 * on the timer.
 */
#include "session/MidiLearn.h"

#include "base/ExactEquality.h"
#include "engine/BindableControls.h"
#include "engine/SequencerEngine.h"

#include <algorithm>

namespace
{
constexpr int kMax7Bit = 127, kMax14Bit = 16383;

// A caught message in one word: valid bit, slot, channel - 1, note or controller, number.
constexpr std::uint32_t kCaughtValid = 1u << 31;

std::uint32_t pack (int slot, int channel, bool note, int number) noexcept
{
    // Slot 2, channel 10, controller 7 packs to 0x82900007. The slot has six bits (24 to 29),
    // enough for 0..63, and the valid bit keeps the word from being 0, which stands for nothing
    // caught.
    return kCaughtValid | ((std::uint32_t) slot << 24) | ((std::uint32_t) (channel - 1) << 20)
           | ((note ? 1u : 0u) << 19) | (std::uint32_t) number;
}
} // namespace

// Registers with the engine and starts the timer, but not as an input listener: the owner adds it
// to the input pool, and must remove it there before destroying it.
MidiLearn::MidiLearn (SequencerEngine& e) : engine (e)
{
    JUCE_ASSERT_MESSAGE_THREAD
    engine.setMidiMapHolder (this);
    startTimer (kServiceIntervalMs);
}

MidiLearn::~MidiLearn()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    engine.setMidiMapHolder (nullptr);
}

//==============================================================================================
void MidiLearn::handleInputMessage (int slot, const juce::MidiMessage& message, double) noexcept
{
    // A note-on of velocity 0 is a release by MIDI convention, so it does not count as a press.
    const bool isController = message.isController();
    const bool isPress = message.isNoteOn (false);

    // Tested before the catch, so that a key release or a pitch bend cannot use up the learn.
    if ((! isController && ! isPress) || slot < 0 || slot >= kMaxInputSlots)
        return;

    const int channel = message.getChannel();
    const int number = isController ? message.getControllerNumber() : message.getNoteNumber();

    // The gesture that teaches a binding moves nothing itself.
    if (bool expected = true; catching.compare_exchange_strong (expected, false))
    {
        caught = pack (slot, channel, isPress, number);
        return;
    }

    const int value = isController ? message.getControllerValue() : 0;
    // Held over the whole loop, because apply changes the pickup state inside the entries; the
    // engine lock is taken inside this one.
    const juce::ScopedLock sl (bindingsLock);

    for (int i = 0; i < numLive; ++i)
    {
        auto& binding = live[(size_t) i];

        // An absent input's binding has slot -1 and so never matches here.
        if (binding.slot != slot || binding.channel != channel)
            continue;

        // Presses end here: note 7 must not move a binding to controller 7.
        if (isPress)
        {
            if (binding.source == MidiBinding::Source::note && binding.number == number)
                toggle (binding);
            continue;
        }

        if (binding.source != MidiBinding::Source::controller)
            continue;

        // With a binding to CC 7, CC 7 = 64 followed by CC 39 = 5 gives (64 << 7) | 5 = 8197 of
        // 16383. Until the first CC 39 arrives, CC 7 alone is applied as 64 of 127.
        if (binding.number == number)
        {
            // The coarse half of a 14-bit pair waits for its fine half; a lone CC counts at once.
            if (binding.number < 32)
                binding.msb = value;
            if (! binding.fine)
                apply (binding, value, kMax7Bit);
        }
        else if (binding.number < 32 && number == binding.number + 32)
        {
            // Set even when no coarse value is known yet; nothing is applied then, as msb is still
            // -1.
            binding.fine = true;
            if (binding.msb >= 0)
                apply (binding, (binding.msb << 7) | value, kMax14Bit);
        }
    }
}

void MidiLearn::apply (Live& binding, int raw, int maxRaw) noexcept
{
    const auto& control = BindableControls::get (binding.target.control);
    // For a control of 4 steps, raw 64 of 127 gives 64 * 4 / 128 = item 2.
    const double target = BindingPickup::valueOf (raw, maxRaw, control);

    const auto move = [&] (VoiceParameters* voice)
    {
        const bool viaMessageThread = control.messageThreadOnLink && engine.getClockSource() == ClockSource::Link;
        // On Link the value asked for counts until the message thread has passed it on.
        const double current =
            viaMessageThread && linkTempoPending.load() ? linkTempoValue.load() : control.read (engine, voice);
        // With Pickup on a level at 0.50, raw 70 (0.551) is outside the window and writes nothing;
        // raw 60 (0.472) is outside it too, but has crossed 0.50 and takes over.
        const auto value = binding.pickup.take (target, current, control.kind, binding.jump);

        if (! value.has_value() || exactlyEqual (*value, current))
            return;

        if (viaMessageThread)
        {
            // The value is stored before the flag, so a service that sees the flag reads this
            // value or a newer one.
            linkTempoValue = *value;
            linkTempoPending = true;
            binding.pickup.written (*value);
        }
        else
        {
            control.write (engine, voice, *value);
            // Read back because the control may round. Were the unrounded value remembered, the
            // next take could mistake the difference for a change from elsewhere and let go of the
            // control.
            binding.pickup.written (control.read (engine, voice));
        }
        ++valueChanges;
    };

    if (control.perVoice)
        engine.withVoice (binding.target.voice, [&] (VoiceParameters& voice) { move (&voice); });
    else
        move (nullptr);
}

// A press needs no pickup: it reads the present state and writes the opposite, with 0.5 and above
// counting as on.
void MidiLearn::toggle (Live& binding) noexcept
{
    const auto& control = BindableControls::get (binding.target.control);
    const auto flip = [&] (VoiceParameters* voice)
    {
        control.write (engine, voice, control.read (engine, voice) >= 0.5 ? 0.0 : 1.0);
        ++valueChanges;
    };

    if (control.perVoice)
        engine.withVoice (binding.target.voice, [&] (VoiceParameters& voice) { flip (&voice); });
    else
        flip (nullptr);
}

//==============================================================================================
void MidiLearn::service()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (linkTempoPending.exchange (false))
    {
        const auto& tempo = BindableControls::get (BindableControls::indexOf ("tempo"));
        tempo.write (engine, nullptr, linkTempoValue.load());
        ++valueChanges;
        ++messageThreadValues;
    }

    // Taking the word also clears it, so a message is handled once; one that comes in after
    // learning was cancelled is dropped here.
    const auto packed = caught.exchange (0);
    if (packed == 0 || ! learning.has_value())
        return;

    const int slot = (int) ((packed >> 24) & 0x3f);
    MidiBinding binding;
    binding.control = learning->control;
    binding.voice = learning->voice;
    binding.channel = (int) ((packed >> 20) & 0x0f) + 1;
    binding.source = (packed & (1u << 19)) != 0 ? MidiBinding::Source::note : MidiBinding::Source::controller;
    binding.number = (int) (packed & 0x7f);
    binding.mode = learningMode;

    // A key can only toggle: for any other control a press teaches nothing, and learning goes on.
    if (binding.source == MidiBinding::Source::note
        && BindableControls::get (binding.control).kind != BindableControls::Kind::toggle)
    {
        // The catch cleared this flag, so it must be raised again for the next message to be
        // caught.
        catching = true;
        return;
    }

    // A slot not named yet gives a binding of no input, which waits (the pool names its slots first).
    if (slot < (int) inputSlots.size())
    {
        binding.inputId = inputSlots[(size_t) slot].identifier;
        binding.inputName = inputSlots[(size_t) slot].name;
    }

    // Copied, since `learning` is cleared before rebuildLive: that calls onInputsWanted, whose
    // receiver asks getLearning to decide which inputs to hold.
    const auto target = *learning;
    learning.reset();

    // An entry equal to the new one goes first, so that teaching the same gesture again neither
    // stores it twice nor pushes out the control's other binding.
    saved.erase (std::remove_if (saved.begin(), saved.end(), [&] (const auto& b) { return b.sameAs (binding); }),
                 saved.end());
    const auto isTarget = [&] (const MidiBinding& b) { return Target { b.control, b.voice } == target; };
    if (std::count_if (saved.begin(), saved.end(), isTarget) >= kMaxBindingsPerControl)
        saved.erase (std::find_if (saved.begin(), saved.end(), isTarget)); // the older goes

    if ((int) saved.size() >= MidiBinding::kMaxBindings)
        return;

    saved.push_back (binding);
    rebuildLive();
}

//==============================================================================================
bool MidiLearn::learn (Target target, MidiBinding::Mode mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto own = getBindingsOf (target).size();

    // At the limit, only a control that already has its two bindings can learn, because its older
    // one makes room.
    if ((int) saved.size() >= MidiBinding::kMaxBindings && (int) own < kMaxBindingsPerControl)
        return false;

    learning = target;
    // A control that is already bound keeps its mode and the argument is ignored, so that both of
    // its bindings agree.
    learningMode = own > 0 ? getBindingsOf (target).front().mode : mode;
    // Emptied before catching is raised, so that a leftover message cannot complete this learn.
    caught = 0;
    catching = true;
    if (onInputsWanted)
        onInputsWanted();
    return true;
}

void MidiLearn::cancelLearning()
{
    JUCE_ASSERT_MESSAGE_THREAD
    catching = false;
    caught = 0;
    // Remembered so that the owner is called only if a learn really ended; loadBindings comes
    // through here whether or not one was running.
    const bool wasLearning = learning.has_value();
    learning.reset();
    if (wasLearning && onInputsWanted)
        onInputsWanted();
}

std::optional<MidiLearn::Target> MidiLearn::getLearning() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return learning;
}

void MidiLearn::forget (Target target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    saved.erase (std::remove_if (saved.begin(), saved.end(),
                                 [&] (const auto& b) {
                                     return Target { b.control, b.voice } == target;
                                 }),
                 saved.end());
    rebuildLive();
}

void MidiLearn::setMode (Target target, MidiBinding::Mode mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& b : saved)
        if (Target { b.control, b.voice } == target)
            b.mode = mode;
    // The new mode reaches the input thread only through this copy, which also makes the control's
    // knobs pick up anew.
    rebuildLive();
}

std::vector<MidiBinding> MidiLearn::getBindingsOf (Target target) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<MidiBinding> found;
    for (const auto& b : saved)
        if (Target { b.control, b.voice } == target)
            found.push_back (b);
    return found;
}

juce::String MidiLearn::describe (const MidiBinding& binding)
{
    // Middle C is numbered as octave 3, so note 60 reads "note C3".
    juce::String text = binding.source == MidiBinding::Source::note
                            ? "note " + juce::MidiMessage::getMidiNoteName (binding.number, true, true, 3)
                            : "CC " + juce::String (binding.number);
    text << ", channel " << binding.channel;
    const auto input = binding.inputName.isNotEmpty() ? binding.inputName : binding.inputId;
    if (input.isNotEmpty())
        text << ", " << input;
    return text << (binding.mode == MidiBinding::Mode::jump ? " (Jump)" : " (Pickup)");
}

//==============================================================================================
std::vector<MidiBinding> MidiLearn::getBindings() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return saved;
}

void MidiLearn::loadBindings (const std::vector<MidiBinding>& bindings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelLearning();
    // Entries past the limit are dropped, as the live table has a fixed size of kMaxBindings.
    saved.assign (bindings.begin(), bindings.begin() + std::min ((int) bindings.size(), MidiBinding::kMaxBindings));
    rebuildLive();
}

void MidiLearn::voiceRemoved (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    saved.erase (std::remove_if (saved.begin(), saved.end(), [index] (const auto& b) { return b.voice == index; }),
                 saved.end());
    // With voice 1 removed, bindings of voice 2 move to voice 1; voice 0 and the controls of no
    // voice (-1) stay as they are.
    for (auto& b : saved)
        if (b.voice > index)
            --b.voice;

    // A learn for a later voice is cancelled too, not renumbered.
    if (learning.has_value() && learning->voice >= index)
        cancelLearning();

    rebuildLive();
}

// The rebuild at the end calls onInputsWanted, so an owner that names the slots from within that
// callback must guard against being entered again, as Session does.
void MidiLearn::setInputSlots (const std::vector<InputName>& slots)
{
    JUCE_ASSERT_MESSAGE_THREAD
    inputSlots.assign (slots.begin(), slots.begin() + std::min ((int) slots.size(), kMaxInputSlots));
    rebuildLive();
}

int MidiLearn::findSlot (const MidiBinding& binding) const
{
    const auto find = [this] (auto matches) -> int
    {
        for (size_t s = 0; s < inputSlots.size(); ++s)
            if (matches (inputSlots[s]))
                return (int) s;
        return -1;
    };

    // The empty checks matter: a free slot has empty strings, and an empty identifier or name
    // would match it.
    if (binding.inputId.isNotEmpty())
        if (const int s = find ([&] (const InputName& in) { return in.identifier == binding.inputId; }); s >= 0)
            return s;

    // As a voice finds its device: one that came back under a new identifier is found by name.
    if (binding.inputName.isNotEmpty())
        return find ([&] (const InputName& in) { return in.name == binding.inputName; });

    return -1;
}

// Replaces the whole live table. Each entry starts with fresh pickup state and without its coarse
// and fine halves, so after any change to bindings or slots every Pickup knob has to meet its
// control again.
void MidiLearn::rebuildLive()
{
    // The strings are matched here, outside the lock; the input thread waits only for the copy.
    std::vector<Live> fresh;
    fresh.reserve (saved.size());
    for (const auto& b : saved)
    {
        Live entry;
        entry.target = { b.control, b.voice };
        entry.slot = findSlot (b);
        entry.channel = b.channel;
        entry.source = b.source;
        entry.number = b.number;
        entry.jump = b.mode == MidiBinding::Mode::jump;
        fresh.push_back (entry);
    }

    {
        const juce::ScopedLock sl (bindingsLock);
        std::copy (fresh.begin(), fresh.end(), live.begin());
        // Entries beyond this count may be left from a longer table; the input thread stops before
        // them.
        numLive = (int) fresh.size();
    }
    // From here on the lock is released, as the callback may open or close inputs and come back
    // into rebuildLive.
    bindingsChanged();
    if (onInputsWanted)
        onInputsWanted();
}
