#include "capture/CaptureMidiFile.h"

#include "base/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace
{
using Kind = CaptureRecord::Kind;

constexpr int kMaxMicrosecondsPerQuarter = 0xFFFFFF; // three bytes in the tempo event

int microsecondsPerQuarter (float bpm)
{
    const double us = 60.0e6 / std::max ((double) bpm, 1.0);
    return (int) std::clamp (std::llround (us), 1LL, (long long) kMaxMicrosecondsPerQuarter);
}

/** Milliseconds since the span's first record -> ticks, through the same integer tempos that the
    file carries. Each tempo segment starts at a whole tick and knows the time a reader gives that
    tick, so every conversion is within half a tick of what a reader computes back. */
class TempoMap
{
public:
    struct Segment
    {
        double fromMs; // recorded time at which this tempo took over
        juce::int64 tick; // where its tempo event sits
        double tickMs; // the reader's time of `tick`
        int microsecondsPerQuarter;
    };

    explicit TempoMap (int firstTempo) { segments.push_back ({ 0.0, 0, 0.0, firstTempo }); }

    void change (double atMs, int tempo)
    {
        auto& last = segments.back();

        if (tempo == last.microsecondsPerQuarter)
            return;

        const auto tick = ticksIn (last, atMs);

        if (tick == last.tick)
        {
            last.microsecondsPerQuarter = tempo; // two changes on one tick: the later one holds
            return;
        }

        const double tickMs = last.tickMs + (double) (tick - last.tick) * msPerTick (last);
        segments.push_back ({ atMs, tick, tickMs, tempo });
    }

    juce::int64 ticksAt (double ms) const
    {
        auto it = std::upper_bound (segments.begin(), segments.end(), ms,
                                    [] (double t, const Segment& s) { return t < s.fromMs; });
        return ticksIn (*std::prev (it), ms);
    }

    const std::vector<Segment>& getSegments() const noexcept { return segments; }

private:
    static double msPerTick (const Segment& s)
    {
        return s.microsecondsPerQuarter / (1000.0 * CaptureMidiFile::kTicksPerQuarterNote);
    }

    static juce::int64 ticksIn (const Segment& s, double ms)
    {
        return s.tick + std::max<juce::int64> (0, std::llround ((ms - s.tickMs) / msPerTick (s)));
    }

    std::vector<Segment> segments;
};

/** One voice's notes, as a track to be. */
struct VoiceTrack
{
    std::uint32_t voiceId = 0;
    int voiceNumber = 0; // at the voice's last record in the span
    std::vector<std::pair<int, std::uint32_t>> outputs; // (slot, generation) in order of first use
    juce::MidiMessageSequence sequence;
    bool hasNotes = false;
};

/** A sounding note: which voice's track it is on, and what identifies it on the wire. */
using SoundingKey = std::tuple<std::uint32_t, int, std::uint32_t, int, int>; // voice, slot, generation, channel, note

SoundingKey keyOf (const CaptureRecord& r) { return { r.voiceId, r.slot, r.generation, r.channel, r.note }; }

juce::MidiMessage at (juce::MidiMessage message, juce::int64 tick)
{
    message.setTimeStamp ((double) tick);
    return message;
}

juce::String trackName (const VoiceTrack& track, const CaptureMidiFile::OutputNames& names)
{
    juce::StringArray devices;

    for (const auto& [slot, generation] : track.outputs)
        if (const auto name = names ? names (slot, generation) : juce::String(); name.isNotEmpty())
            devices.addIfNotAlreadyThere (name);

    const auto voice = "Voice " + juce::String (track.voiceNumber);
    return CaptureMidiFile::toPlainAscii (devices.isEmpty() ? voice : voice + " - " + devices.joinIntoString (", "));
}

// strerror_r comes in two kinds: glibc's (with _GNU_SOURCE, which g++ and clang++ define) returns
// the text, which may not be in the buffer; POSIX's returns 0 and fills the buffer. The overload
// that the call picks handles either. (std::strerror shares one buffer among all threads.)
[[maybe_unused]] const char* errorTextOf (const char* text, const char*) { return text; }
[[maybe_unused]] const char* errorTextOf (int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

/** The C library's text for `error`, safe on any thread. */
juce::String describeError (int error)
{
    char buffer[256] = {};
#if JUCE_WINDOWS
    const char* text = strerror_s (buffer, sizeof (buffer), error) == 0 ? buffer : nullptr;
#else
    const char* text = errorTextOf (strerror_r (error, buffer, sizeof (buffer)), buffer);
#endif
    return text != nullptr && *text != 0 ? juce::String (juce::CharPointer_UTF8 (text))
                                         : "error " + juce::String (error);
}

/** Why a replacement of `target` failed, for the user. `error` is the errno the failure left
    (0 when it left none). */
juce::String failureReason (const juce::File& target, int error)
{
    auto reason = "\"" + target.getFileName() + "\" could not be written";

    if (error != 0)
        reason << ": " << describeError (error);

    return reason + ". A file that was there before is unchanged.";
}

/** Why AtomicFile::replace would refuse `target` before writing anything, for the user; empty
    when it would not. */
juce::String refusalReason (const juce::File& target)
{
    const auto quoted = "\"" + target.getFileName() + "\"";

    switch (AtomicFile::destinationOf (target).refusal)
    {
        case AtomicFile::Refusal::folder:
            return "A folder named " + quoted + " is in the way.";
        case AtomicFile::Refusal::missingFolder:
            return "The folder " + target.getParentDirectory().getFullPathName() + " does not exist.";
        case AtomicFile::Refusal::notAFile:
            return quoted + " is not a file but a pipe or a device. Nothing was written.";
        case AtomicFile::Refusal::brokenLink:
            return quoted + " is a link that leads to no file. Nothing was written.";
        case AtomicFile::Refusal::noTarget:
        case AtomicFile::Refusal::none:
            break;
    }

    return {};
}
} // namespace

//==============================================================================================
juce::String CaptureOutcome::getTitle() const
{
    switch (kind)
    {
        case Kind::nothing:
            return "Nothing to capture";
        case Kind::saved:
            return "Capture saved";
        case Kind::failed:
            return "Capture failed";
        case Kind::cancelled:
            break;
    }

    return {};
}

juce::String CaptureOutcome::getText() const
{
    switch (kind)
    {
        case Kind::nothing:
            return reason.isNotEmpty() ? reason
                                       : "Press Play first: the capture keeps the last ten minutes that were played.";
        case Kind::saved:
            return "The MIDI file was saved.";
        case Kind::failed:
            return reason;
        case Kind::cancelled:
            break;
    }

    return {};
}

//==============================================================================================
juce::MidiFile CaptureMidiFile::build (const CaptureSnapshot& snapshot, const OutputNames& names)
{
    const auto& records = snapshot.records;
    // A voice's sound is selected when a set-up loads, perhaps long before it plays: the file
    // starts with what plays, and what was selected before goes at its start.
    const auto firstPlayed = std::find_if (records.begin(), records.end(),
                                           [] (const CaptureRecord& r) { return ! r.isSoundSelect(); });
    const double originMs = records.empty()                ? snapshot.endMs
                            : firstPlayed != records.end() ? firstPlayed->timeMs
                                                           : records.front().timeMs;
    const auto sinceOrigin = [originMs] (double ms) { return std::max (0.0, ms - originMs); };

    TempoMap tempoMap (microsecondsPerQuarter (records.empty() ? 120.0f : records.front().bpm));
    juce::MidiMessageSequence tempoTrack;

    std::map<std::uint32_t, VoiceTrack> voices;
    std::map<SoundingKey, bool> sounding;

    for (const auto& r : records)
    {
        // Every record carries the tempo from its moment on; a change takes effect where it happened.
        tempoMap.change (sinceOrigin (r.timeMs), microsecondsPerQuarter (r.bpm));
        const auto tick = tempoMap.ticksAt (sinceOrigin (r.timeMs));

        if (r.kind == Kind::start || r.kind == Kind::stop)
        {
            tempoTrack.addEvent (
                at (juce::MidiMessage::textMetaEvent (6, r.kind == Kind::start ? "Start" : "Stop"), tick));
            continue;
        }

        if ((r.isController() || r.kind == Kind::program) && r.voiceId != 0)
        {
            // A lane's value, or the voice's bank and program, goes in its voice's track, before
            // the note-on it came with.
            auto& track = voices[r.voiceId];
            track.voiceId = r.voiceId;
            track.voiceNumber = r.voiceNumber;
            const auto message = r.isController() ? juce::MidiMessage::controllerEvent (r.channel, r.note, r.velocity)
                                                   : juce::MidiMessage::programChange (r.channel, r.note);
            track.sequence.addEvent (at (message, tick));
            continue;
        }

        if (! r.isNote())
            continue;

        if (r.kind == Kind::noteOff && r.voiceId == 0)
        {
            // The pool's own silencing belongs to no voice: it ends the note on whichever track sounds it.
            for (auto& [key, on] : sounding)
            {
                if (on && std::get<1> (key) == r.slot && std::get<2> (key) == r.generation
                    && std::get<3> (key) == r.channel && std::get<4> (key) == r.note)
                {
                    voices[std::get<0> (key)].sequence.addEvent (
                        at (juce::MidiMessage::noteOff (r.channel, r.note), tick));
                    on = false;
                }
            }
            continue;
        }

        auto& track = voices[r.voiceId];
        track.voiceId = r.voiceId;
        track.voiceNumber = r.voiceNumber;
        auto& on = sounding[keyOf (r)];

        if (r.kind == Kind::noteOff)
        {
            // Without its note-on (sent before the span) a note-off has nothing to end.
            if (on)
                track.sequence.addEvent (at (juce::MidiMessage::noteOff (r.channel, r.note), tick));
            on = false;
            continue;
        }

        if (on) // the same note again without an end in between: end the first one here
            track.sequence.addEvent (at (juce::MidiMessage::noteOff (r.channel, r.note), tick));

        track.sequence.addEvent (at (juce::MidiMessage::noteOn (r.channel, r.note, r.velocity), tick));
        track.hasNotes = true;
        on = true;

        const std::pair<int, std::uint32_t> output { r.slot, r.generation };
        if (std::find (track.outputs.begin(), track.outputs.end(), output) == track.outputs.end())
            track.outputs.push_back (output);
    }

    const auto endTick = tempoMap.ticksAt (std::max (0.0, sinceOrigin (snapshot.endMs)));

    for (const auto& [key, on] : sounding)
        if (on)
            voices[std::get<0> (key)].sequence.addEvent (
                at (juce::MidiMessage::noteOff (std::get<3> (key), std::get<4> (key)), endTick));

    juce::MidiMessageSequence tempoHead;
    tempoHead.addEvent (at (juce::MidiMessage::textMetaEvent (3, "Zendrel capture"), 0));
    tempoHead.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0));
    for (const auto& segment : tempoMap.getSegments())
        tempoHead.addEvent (at (juce::MidiMessage::tempoMetaEvent (segment.microsecondsPerQuarter), segment.tick));
    tempoHead.addSequence (tempoTrack, 0.0);
    tempoHead.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));

    juce::MidiFile file;
    file.setTicksPerQuarterNote (kTicksPerQuarterNote);
    file.addTrack (tempoHead);

    std::vector<const VoiceTrack*> ordered;
    for (const auto& [id, track] : voices)
        if (track.hasNotes)
            ordered.push_back (&track);

    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const VoiceTrack* a, const VoiceTrack* b) { return a->voiceNumber < b->voiceNumber; });

    for (const auto* track : ordered)
    {
        juce::MidiMessageSequence sequence;
        sequence.addEvent (at (juce::MidiMessage::textMetaEvent (3, trackName (*track, names)), 0));
        sequence.addSequence (track->sequence, 0.0);
        sequence.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        file.addTrack (sequence);
    }

    return file;
}

juce::MemoryBlock CaptureMidiFile::toBytes (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

juce::String CaptureMidiFile::toPlainAscii (const juce::String& text)
{
    // U+00C0 .. U+00FF without their accents; "?" where a letter has no plain form.
    static const char* const kLatin1[64] = {
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
        "D", "N", "O", "O", "O", "O", "O",  "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
        "d", "n", "o", "o", "o", "o", "o",  "/", "o", "u", "u", "u", "u", "y", "th", "y",
    };

    juce::String result;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= 0x20 && c < 0x7F)
            result += juce::String::charToString (c);
        else if (c >= 0xC0 && c <= 0xFF)
            result += kLatin1[c - 0xC0];
        else if (c == 0xA0)
            result += " ";
        else if (c > 0xA0)
            result += "?";
        // control characters (below 0x20, 0x7F, 0x80 .. 0x9F) are dropped
    }

    return result;
}

juce::File CaptureMidiFile::withMidExtension (const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.exists() || chosen.hasFileExtension ("mid;midi"))
        return chosen;

    return chosen.getSiblingFile (chosen.getFileName() + ".mid");
}

juce::String CaptureMidiFile::defaultFileName (const juce::Time& localTime)
{
    return "zendrel-capture-" + localTime.formatted ("%Y%m%d-%H%M%S") + ".mid";
}

CaptureOutcome CaptureMidiFile::save (const CaptureSnapshot& snapshot, const OutputNames& names,
                                      const juce::File& target)
{
    if (target == juce::File())
        return { CaptureOutcome::Kind::cancelled, {} };

    if (! snapshot.hasNotes())
        return { CaptureOutcome::Kind::nothing, {} };

    if (const auto refused = refusalReason (target); refused.isNotEmpty())
        return { CaptureOutcome::Kind::failed, refused };

    const auto bytes = toBytes (build (snapshot, names));
    errno = 0;

    if (! AtomicFile::replace (target, bytes.getData(), bytes.getSize()))
        return { CaptureOutcome::Kind::failed, failureReason (target, errno) };

    return { CaptureOutcome::Kind::saved, {} };
}
