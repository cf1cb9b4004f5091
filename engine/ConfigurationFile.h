#pragma once

#include "engine/SequencerEngine.h"

#include <juce_core/juce_core.h>

#include <cstddef>

/** What a save or load came to, and so which message box (if any) the caller shows. */
struct ConfigurationOutcome
{
    enum class Kind
    {
        cancelled,  // the dialog was cancelled: nothing done, no box
        saved,      // information box "Save Complete"
        saveFailed, // warning box "Save Failed"
        loaded,     // information box "Load Complete"
        loadFailed  // warning box "Load Failed": the file was refused, nothing changed
    };

    Kind kind = Kind::cancelled;

    /** False only for a cancelled dialog. */
    bool showsBox() const noexcept { return kind != Kind::cancelled; }
    /** True when the box carries the warning icon, false for the information icon. */
    bool isFailure() const noexcept { return kind == Kind::saveFailed || kind == Kind::loadFailed; }
    /** The box's title; empty when no box is shown. */
    juce::String getTitle() const;
    /** The box's text; empty when no box is shown. */
    juce::String getText() const;
};

/** Saving the set-up to, and loading it from, a configuration file: plain functions on a file the
    caller has chosen, with no dialog and no message box.

    A file may hold anything: it is refused when it is larger than kMaxFileBytes, and its text
    before the JSON parser sees it when the parser could not read it safely (nested too deeply,
    numbers too long: SafeJson). A refused or unparsable file changes nothing.
*/
namespace ConfigurationFile
{
/** Files larger than this many bytes are refused unread. */
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

/** The file a save writes: `chosen` itself when it exists or already ends in ".json" (any case),
    otherwise `chosen` with its last extension replaced by (or, without one, extended by) ".json".
    The empty file stays empty. */
juce::File withJsonExtension (const juce::File& chosen);

/** Message thread. Writes the engine's state as one line of JSON to withJsonExtension (chosen),
    through a hidden temporary file beside it that replaces the target only once it is complete:
    a failed save leaves an existing file as it was. An empty `chosen` (cancelled dialog) writes
    nothing. Returns cancelled, saved or saveFailed. */
ConfigurationOutcome save (const SequencerEngine& engine, const juce::File& chosen);

/** Message thread. Reads `file` and loads it as loadData does; a missing or unreadable file is
    refused. An empty `file` (cancelled dialog) does nothing. Returns cancelled, loaded or
    loadFailed. */
ConfigurationOutcome load (SequencerEngine& engine, const juce::File& file);

/** Message thread. Loads `numBytes` bytes of file content: refused (loadFailed, nothing changes)
    when parseDocument gives nothing; otherwise the transport is stopped, the document applied with
    setState, and the transport started again from a fresh start if it was playing (loaded). */
ConfigurationOutcome loadData (SequencerEngine& engine, const void* data, std::size_t numBytes);

/** Any thread. The JSON document held by `numBytes` bytes of file content (UTF-8, or UTF-16 with
    a byte-order mark), or a void var when the content is too large, nested too deeply, holds an
    overlong number, is not JSON, or is JSON null. */
juce::var parseDocument (const void* data, std::size_t numBytes);
} // namespace ConfigurationFile
