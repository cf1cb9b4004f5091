#pragma once

#include "capture/CaptureRecorder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** What pressing Capture came to, and so which message box (if any) the caller shows. */
struct CaptureOutcome
{
    enum class Kind
    {
        cancelled, // the dialog was cancelled: nothing done, no box
        nothing, // information box "Nothing to capture": no note was played in the span
        saved, // information box "Capture saved"
        failed // warning box "Capture failed" with the reason; an old file is left as it was
    };

    Kind kind = Kind::cancelled;
    juce::String reason; // failed: why, in a sentence for the user; nothing: why, when not the default

    bool showsBox() const noexcept { return kind != Kind::cancelled; }
    bool isFailure() const noexcept { return kind == Kind::failed; }
    juce::String getTitle() const;
    juce::String getText() const;
};

/** Turns a capture into a Standard MIDI File (through juce::MidiFile) and saves it.

    The file is type 1 at kTicksPerQuarterNote. Track 1 holds the tempo map (a tempo at tick 0 and
    one at every change of the recorded tempo), a 4/4 time signature and markers at each start and
    stop. Then one track per voice that played a note, in voice-number order, named
    "Voice N - <device name>" in plain ASCII, with its notes on their channels. Time 0 is the
    span's first record; every message's tick comes from its send time through the tempo map, so
    a reader that follows the map places it within one tick of when it was sent. Notes still
    sounding at the span's end end there; a note-off whose note-on lies before the span is dropped.
*/
namespace CaptureMidiFile
{
constexpr int kTicksPerQuarterNote = 960;

/** The name of the output in `slot` at `generation`; empty when it is not known. */
using OutputNames = std::function<juce::String (int slot, std::uint32_t generation)>;

/** Any thread (the writer touches nothing shared). */
juce::MidiFile build (const CaptureSnapshot& snapshot, const OutputNames& names);

/** The file's bytes. */
juce::MemoryBlock toBytes (const juce::MidiFile& file);

/** `text` in printable ASCII: Latin letters lose their accents (ä -> a, ß -> ss), other characters
    outside ASCII become '?', control characters are dropped. */
juce::String toPlainAscii (const juce::String& text);

/** The file a capture is saved to: `chosen` itself when it exists or ends in ".mid" or ".midi"
    (any case), otherwise `chosen` with ".mid" added. The empty file stays empty. */
juce::File withMidExtension (const juce::File& chosen);

/** "zendrel-capture-YYYYMMDD-HHMMSS.mid" for `localTime`. */
juce::String defaultFileName (const juce::Time& localTime);

/** Message thread. Writes the snapshot to `target` through AtomicFile::replace, so a failure
    leaves an existing file as it was and says why. Through a link it writes the file the link
    leads to; a folder, a pipe or a device, a link to nothing or a loop of links is refused
    without writing anything. An empty `target` (cancelled dialog) writes nothing; a snapshot
    without notes writes nothing either (Kind::nothing). */
CaptureOutcome save (const CaptureSnapshot& snapshot, const OutputNames& names, const juce::File& target);
} // namespace CaptureMidiFile
