#include "base/AtomicFile.h"

#include <cstdlib>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kRandomDigits = 8;

juce::File makeTemporaryName (const juce::File& target, juce::Random& random)
{
    const auto digits =
        juce::String::toHexString ((juce::int64) random.nextInt64() & 0xffffffffLL).paddedLeft ('0', kRandomDigits);
    return target.getSiblingFile (AtomicFile::temporaryNamePrefix (target) + digits + kTemporarySuffix);
}

void removeLeftovers (const juce::File& target)
{
    const auto cutOff = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (AtomicFile::kLeftoverAgeMs);

    for (const auto& entry :
         juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        if (AtomicFile::isTemporaryFileOf (file, target) && entry.getModificationTime() < cutOff)
            file.deleteFile();
    }
}

#if ! JUCE_WINDOWS
bool writeAll (int fd, const char* bytes, std::size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false; // a full disk, a quota, a file size limit: a short write

        bytes += written;
        numBytes -= (std::size_t) written;
    }

    return true;
}

/** A new temporary file beside `target`, open for writing, or -1. */
int createTemporary (const juce::File& target, juce::File& temporary)
{
    juce::Random random;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporary = makeTemporaryName (target, random);
        const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

/** Makes the folder's own entries (a rename into it) durable. File systems that cannot flush a
    folder say so with EINVAL; their renames are as durable as they get. */
bool syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool synced = ::fsync (fd) == 0 || errno == EINVAL;
    ::close (fd);
    return synced;
}

bool writeAndRename (const juce::File& target, const void* data, std::size_t numBytes)
{
    juce::File temporary;
    const int fd = createTemporary (target, temporary);

    if (fd < 0)
        return false;

    const bool complete = writeAll (fd, static_cast<const char*> (data), numBytes) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;

    // rename replaces the target in one step or not at all; nothing here ever falls back to
    // deleting the target and copying.
    if (! complete || ! closed
        || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    return syncFolder (target.getParentDirectory());
}
#else
bool writeTemporary (const juce::File& temporary, const void* data, std::size_t numBytes)
{
    juce::FileOutputStream out (temporary);

    if (out.failedToOpen() || ! out.write (data, numBytes))
        return false;

    out.flush();
    return out.getStatus().wasOk() && out.getPosition() == (juce::int64) numBytes;
}

bool writeAndRename (const juce::File& target, const void* data, std::size_t numBytes)
{
    juce::Random random;
    const auto temporary = makeTemporaryName (target, random);

    // ReplaceFile and MoveFile replace the target in one step; neither deletes it first.
    if (writeTemporary (temporary, data, numBytes) && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}
#endif
} // namespace

AtomicFile::Destination AtomicFile::destinationOf (const juce::File& target)
{
    if (target == juce::File())
        return { target, Refusal::noTarget };

#if ! JUCE_WINDOWS
    const auto path = target.getFullPathName();
    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) != 0)
        return { target, target.getParentDirectory().isDirectory() ? Refusal::none : Refusal::missingFolder };

    auto file = target;

    if (S_ISLNK (info.st_mode))
    {
        // Renaming over the link would replace the link itself and leave the file it leads to (a
        // set-up kept in a synced folder, say) with its old content: the save goes to that file,
        // as editors do. realpath fails for a link to nothing and for a loop.
        char* resolved = ::realpath (path.toRawUTF8(), nullptr);

        if (resolved == nullptr)
            return { target, Refusal::brokenLink };

        file = juce::File (juce::CharPointer_UTF8 (resolved));
        std::free (resolved);

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return { target, Refusal::brokenLink };
    }

    if (S_ISDIR (info.st_mode))
        return { file, Refusal::folder };

    // A rename over a pipe or a device would put a regular file in its place (as root, even over
    // one in /dev), so anything but a regular file stays as it is.
    return { file, S_ISREG (info.st_mode) ? Refusal::none : Refusal::notAFile };
#else
    if (target.isDirectory())
        return { target, Refusal::folder };

    return { target, target.exists() || target.getParentDirectory().isDirectory() ? Refusal::none
                                                                                    : Refusal::missingFolder };
#endif
}

bool AtomicFile::replace (const juce::File& target, const void* data, std::size_t numBytes)
{
    const auto destination = destinationOf (target);

    if (destination.refusal != Refusal::none)
        return false;

    removeLeftovers (destination.file);
    return writeAndRename (destination.file, data, numBytes);
}

juce::String AtomicFile::temporaryNamePrefix (const juce::File& target)
{
    return "." + target.getFileName() + ".zendrel-save-";
}

bool AtomicFile::isTemporaryFileOf (const juce::File& candidate, const juce::File& target)
{
    if (candidate.getParentDirectory() != target.getParentDirectory())
        return false;

    const auto name = candidate.getFileName();
    const auto prefix = temporaryNamePrefix (target);

    if (! name.startsWith (prefix) || ! name.endsWith (kTemporarySuffix))
        return false;

    const auto digits = name.substring (prefix.length(), name.length() - (int) std::strlen (kTemporarySuffix));
    return digits.length() == kRandomDigits && digits.containsOnly ("0123456789abcdef");
}
