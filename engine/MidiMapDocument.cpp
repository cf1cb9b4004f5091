/*
 * Turns a set-up's MIDI bindings into objects inside a document and back, checking everything on
 * the way in. read() works out how many voices an entry may name and whether there is still room,
 * readBinding() builds one binding or refuses the entry, and readLimited() brings its numbers into
 * range. A bad entry is counted and the reading goes on with the next, so the bindings and the
 * report come out of the same pass. getText() then words those counts.
 */
#include "engine/MidiMapDocument.h"

#include "base/ExactEquality.h"
#include "engine/BindableControls.h"
#include "engine/VoiceTables.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr const char* kMember = "midiMap";

// Strings and booleans are turned away because juce::var would convert them silently: "5" would
// read as 5 and true as 1.
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

// A whole number in lo..hi; `limited` is set when the value had to be brought into it. None for a
// value that is no finite number.
std::optional<int> readLimited (const juce::var& v, int lo, int hi, bool& limited)
{
    if (! isNumber (v) || ! std::isfinite ((double) v))
        return std::nullopt;

    // Rounded down and clamped while still a double, since casting a value beyond int's range
    // would be undefined.
    const double x = std::floor ((double) v);
    const double inRange = std::clamp (x, (double) lo, (double) hi);
    // Compared with the value as it came, so a lost fraction counts too: in 0..127, 200 gives 127
    // and 2.7 gives 2, both limited, while 64.0 passes unmarked. A flag set by an earlier number
    // stays set.
    limited = limited || ! exactlyEqual (inRange, (double) v);
    return (int) inRange;
}

// An empty result refuses the whole entry; `limited` then goes unused, as read() counts it only
// for bindings it keeps.
std::optional<MidiBinding> readBinding (const juce::var& entry, int numVoices, bool& limited)
{
    const auto* object = entry.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    const auto key = object->getProperty ("control");
    const int control = key.isString() ? BindableControls::indexOf (key.toString()) : -1;
    if (control < 0)
        return std::nullopt;

    const auto& bindable = BindableControls::get (control);
    MidiBinding binding;
    binding.control = control;

    if (bindable.perVoice)
    {
        // Has a flag of its own, because a voice out of range refuses the entry instead of being
        // limited: with 4 voices, 6 would otherwise bind voice 3.
        const auto voice = object->getProperty ("voice");
        bool outside = false;
        const auto index = readLimited (voice, 0, numVoices - 1, outside);
        if (! index.has_value() || outside)
            return std::nullopt; // another voice's control, or none: never guessed
        binding.voice = *index;
    }

    // A missing member reads as void and becomes an empty string, so the identifier or the name
    // alone is enough; a member of another type refuses the entry.
    const auto id = object->getProperty ("midiDeviceID"), name = object->getProperty ("midiDeviceName");
    if (! (id.isString() || id.isVoid()) || ! (name.isString() || name.isVoid()))
        return std::nullopt;
    binding.inputId = id.toString();
    binding.inputName = name.toString();
    if (binding.inputId.isEmpty() && binding.inputName.isEmpty())
        return std::nullopt;

    const auto type = object->getProperty ("type");
    if (type == juce::var ("cc"))
        binding.source = MidiBinding::Source::controller;
    else if (type == juce::var ("note") && bindable.kind == BindableControls::Kind::toggle)
        binding.source = MidiBinding::Source::note;
    else
        return std::nullopt;

    const auto channel = readLimited (object->getProperty ("channel"), 1, 16, limited);
    const auto number = readLimited (object->getProperty ("number"), 0, 127, limited);
    if (! channel.has_value() || ! number.has_value())
        return std::nullopt;
    binding.channel = *channel;
    binding.number = *number;

    const auto mode = object->getProperty ("mode");
    if (mode == juce::var ("jump"))
        binding.mode = MidiBinding::Mode::jump;
    else if (! mode.isVoid() && mode != juce::var ("pickup"))
        limited = true; // anything else picks up, as a new binding does

    return binding;
}

juce::String countOf (int n, const char* one, const char* many) { return juce::String (n) + (n == 1 ? one : many); }
} // namespace

void MidiMapDocument::write (juce::DynamicObject& document, const std::vector<MidiBinding>& bindings)
{
    if (bindings.empty())
        return;

    juce::Array<juce::var> entries;
    for (const auto& binding : bindings)
    {
        const auto& bindable = BindableControls::get (binding.control);
        // Reference-counted: the var added to the list below takes ownership.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("control", juce::String (bindable.key));
        if (bindable.perVoice)
            entry->setProperty ("voice", binding.voice);
        entry->setProperty ("midiDeviceID", binding.inputId);
        entry->setProperty ("midiDeviceName", binding.inputName);
        entry->setProperty ("channel", binding.channel);
        entry->setProperty ("type", binding.source == MidiBinding::Source::note ? "note" : "cc");
        entry->setProperty ("number", binding.number);
        entry->setProperty ("mode", binding.mode == MidiBinding::Mode::jump ? "jump" : "pickup");
        entries.add (juce::var (entry));
    }
    document.setProperty (kMember, entries);
}

MidiMapDocument::Reading MidiMapDocument::read (const juce::var& document)
{
    Reading reading;
    const auto* object = document.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (kMember))
        return reading;

    const auto* entries = object->getProperty (kMember).getArray();
    if (entries == nullptr)
    {
        reading.report.notAList = true;
        return reading;
    }

    // A document without voices keeps the set-up's, which may be any number of them.
    const auto* voices = object->getProperty ("voices").getArray();
    const int numVoices = voices != nullptr ? std::min (voices->size(), kMaxVoices) : kMaxVoices;

    for (const auto& entry : *entries)
    {
        // Tested before the entry is read, so entries past the limit count as left out whether
        // valid or not, while refused ones take no room: of 300 with 10 refused early, 256 are
        // kept and 34 left out.
        if ((int) reading.bindings.size() == MidiBinding::kMaxBindings)
        {
            ++reading.report.leftOut;
            continue;
        }

        bool limited = false;
        // At least one voice is assumed, since an empty voices list would give readLimited() the
        // range 0..-1, and std::clamp needs its low bound no greater than its high one.
        if (auto binding = readBinding (entry, std::max (numVoices, 1), limited))
        {
            reading.bindings.push_back (*binding);
            reading.report.limited += limited ? 1 : 0;
        }
        else
        {
            ++reading.report.refused;
        }
    }

    return reading;
}

juce::String MidiMapReport::getText() const
{
    juce::String text;

    if (notAList)
        text << "\n\"midiMap\" is not a list: no MIDI binding was loaded.";

    if (leftOut > 0)
        text << "\n"
             << countOf (leftOut, " MIDI binding", " MIDI bindings") << " beyond " << MidiBinding::kMaxBindings
             << " left out.";

    if (refused > 0)
        text << "\n"
             << countOf (refused, " MIDI binding was", " MIDI bindings were")
             << " refused: a binding names a control, a voice of the set-up, an input, and a CC or a note.";

    if (limited > 0)
        text << "\n"
             << countOf (limited, " MIDI binding had", " MIDI bindings had")
             << " a channel, number or mode out of range, brought into it.";

    return text;
}
