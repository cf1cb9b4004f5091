#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Replacing a file's whole content so that, whatever happens (a full disk, a file system that
    cannot rename, the program killed half-way), the file holds either its old content or the
    complete new one, and a failure is reported as one. Any file format: the caller passes bytes.
*/
namespace AtomicFile
{
/** Temporary files of a target that are older than this are leftovers of a save that was killed,
    and the next replace() of that target removes them. Younger ones may belong to a save running
    in another process and are left alone. */
constexpr juce::int64 kLeftoverAgeMs = 60 * 1000;

/** Blocks on the disk: call it where a short wait is acceptable (the message thread, on a user's
    command). Replaces the content of `target` with `numBytes` bytes at `data`:

    1. refuses at once a target that is a folder (or names one through a link), the empty file, or
       a target whose folder does not exist; such targets are left alone;
    2. removes this target's temporary files left over from earlier saves (kLeftoverAgeMs);
    3. writes the bytes to a new temporary file beside the target (temporaryNamePrefix), flushes it
       to the disk, and renames it over the target (or to the target's name when there is none
       yet), then flushes the folder so that the rename itself is on the disk.

    The old file is never deleted or truncated: if any step fails (a short write, a failed flush,
    a rename the file system refuses, such as EXDEV), the temporary file is removed, the target
    keeps its old content, and the result is false. True only when the new content is complete
    and in place. */
bool replace (const juce::File& target, const void* data, std::size_t numBytes);

/** The start of every temporary file name that replace() uses for `target`: a hidden file named
    after the target and this program (".song.json.zendrel-save-"), followed by eight hexadecimal
    digits and ".tmp". */
juce::String temporaryNamePrefix (const juce::File& target);

/** True when `candidate` is named as one of replace()'s temporary files for `target`. */
bool isTemporaryFileOf (const juce::File& candidate, const juce::File& target);
} // namespace AtomicFile
