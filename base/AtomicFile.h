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

/** Why replace() would refuse a target before writing anything, if it would. */
enum class Refusal
{
    none,          // a regular file, a link to one, or nothing yet in an existing folder
    noTarget,      // the empty juce::File
    folder,        // a folder, or a link to one
    notAFile,      // a named pipe, a device or a socket, or a link to one
    brokenLink,    // a symbolic link that leads to nothing, or round in a loop
    missingFolder  // nothing there, and the folder it would be in does not exist
};

/** Where a replacement of `target` happens, and whether it may. */
struct Destination
{
    /** The file whose content is replaced: `target` itself, or, when `target` is a symbolic link
        (or a chain of them), the file it leads to, so that the link stays a link. */
    juce::File file;
    Refusal refusal = Refusal::none;
};

/** Looks at what is at `target` now, writing nothing. Links are followed on POSIX systems. */
Destination destinationOf (const juce::File& target);

/** Blocks on the disk: call it where a short wait is acceptable (the message thread, on a user's
    command). Replaces the content of `target` with `numBytes` bytes at `data`:

    1. refuses at once, leaving it alone, a target that destinationOf() refuses: the empty file, a
       folder, a pipe or a device (directly or through a link), a link that leads to nothing or
       round in a loop, or nothing in a folder that does not exist;
    2. through a link, works on the file the link leads to, in that file's folder;
    3. removes that file's temporary files left over from earlier saves (kLeftoverAgeMs);
    4. writes the bytes to a new temporary file beside it (temporaryNamePrefix), flushes it to the
       disk, and renames it over the file (or to the file's name when there is none yet), then
       flushes the folder so that the rename itself is on the disk.

    The old file is never deleted or truncated: if any step fails (a short write, a failed flush,
    a rename the file system refuses, such as EXDEV), the temporary file is removed, the target
    keeps its old content, and the result is false. True only when the new content is complete
    and in place. */
bool replace (const juce::File& target, const void* data, std::size_t numBytes);

/** The start of every temporary file name that replace() uses for `target`: a hidden file named
    after the target and this program (".song.json.zendrel-save-"), followed by eight hexadecimal
    digits and ".tmp". Through a link, replace() uses those of the file the link leads to. */
juce::String temporaryNamePrefix (const juce::File& target);

/** True when `candidate` is named as one of replace()'s temporary files for `target`. */
bool isTemporaryFileOf (const juce::File& candidate, const juce::File& target);
} // namespace AtomicFile
