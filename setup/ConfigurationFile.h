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
    /** loaded: how many of the file's clock outputs named a device listed before them and were
        merged into it (the box says so). */
    int mergedClockOutputs = 0;
    /** loaded: the lines that say what became of the file's scales (LoadReport::getText). */
    juce::String scaleLines {};

    /** False only for a cancelled dialog. */
    bool showsBox() const noexcept { return kind != Kind::cancelled; }
    /** True when the box carries the warning icon, false for the information icon. */
    bool isFailure() const noexcept { return kind == Kind::saveFailed || kind == Kind::loadFailed; }
    /** The box's title; empty when no box is shown. */
    juce::String getTitle() const;
    /** The box's text; empty when no box is shown. After a load that merged duplicate clock
        outputs, a second line says how many; then the scale lines. */
    juce::String getText() const;
};

/** Saving the set-up to, and loading it from, a configuration file: plain functions on a file the
    caller has chosen, with no dialog and no message box.

    A file may hold anything: only a regular file is opened (a pipe, a device or a folder chosen
    as the file is refused unopened), it is refused when it is larger than kMaxFileBytes, and its
    text is refused before the JSON parser sees it when the parser could not take it safely or
    quickly (SafeJson). A document whose root is not a JSON object is refused too. Every refusal
    changes nothing and is the verdict loadFailed ("Invalid JSON file.").
*/
namespace ConfigurationFile
{
/** Files larger than this many bytes are refused unread (a set-up of 16 voices is about 13 KB, and
    about 120 KB with every voice's history full). */
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

/** The file a save writes: `chosen` itself when it exists or already ends in ".json" (any case),
    otherwise `chosen` with its last extension replaced by (or, without one, extended by) ".json".
    The empty file stays empty. */
juce::File withJsonExtension (const juce::File& chosen);

/** Message thread. Writes the engine's state as one line of JSON (SafeJson::toText, in UTF-8)
    to withJsonExtension (chosen), through AtomicFile::replace: the old file keeps its content
    unless the new one is complete in its place. Through a link it writes the file the link leads
    to; a folder, a pipe or a device at that path (or at the link's end), a link to nothing or a
    loop of links is refused at once and left alone. An empty `chosen` (cancelled dialog) writes
    nothing. Returns cancelled, saved or saveFailed. */
ConfigurationOutcome save (const SequencerEngine& engine, const juce::File& chosen);

/** Message thread. Reads `file` and loads it as loadData does; a missing or unreadable file, or
    one that is not a regular file, is refused. An empty `file` (cancelled dialog) does nothing.
    Returns cancelled, loaded or loadFailed. */
ConfigurationOutcome load (SequencerEngine& engine, const juce::File& file);

/** Message thread. Loads `numBytes` bytes of file content: refused (loadFailed, nothing changes)
    when parseDocument gives nothing; otherwise the transport is stopped, the document applied with
    setState, and the transport started again from a fresh start if it was playing (loaded, with
    the number of duplicate clock outputs merged on the way). */
ConfigurationOutcome loadData (SequencerEngine& engine, const void* data, std::size_t numBytes);

/** Any thread. The JSON object held by `numBytes` bytes of file content (UTF-8, with or without a
    byte-order mark, or UTF-16 with one; bytes that are not valid UTF-8 are read as Windows-1252),
    or a void var when the content is too large, is refused by SafeJson, is not JSON, or its root
    is not an object. Never reads outside the bytes given. */
juce::var parseDocument (const void* data, std::size_t numBytes);

} // namespace ConfigurationFile
