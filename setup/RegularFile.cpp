#include "setup/RegularFile.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

bool RegularFile::read (const juce::File& file, std::size_t limit, juce::MemoryBlock& bytes)
{
   #if ! JUCE_WINDOWS
    // Opening a named pipe blocks until someone writes to it, and opening a device may act on it:
    // anything but a regular file is refused by its type before it is opened, and again once it
    // is open (O_NONBLOCK keeps a pipe swapped in between from blocking).
    const auto pathName = file.getFullPathName();
    const char* path = pathName.toRawUTF8();
    struct stat info {};

    if (::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    char buffer[16384];

    while (ok && bytes.getSize() < limit)
    {
        const auto n = ::read (fd, buffer, std::min (sizeof (buffer), limit - bytes.getSize()));

        if (n < 0 && errno == EINTR)
            continue;

        ok = n >= 0;

        if (n <= 0)
            break;

        bytes.append (buffer, (std::size_t) n);
    }

    ::close (fd);
    return ok;
   #else
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    in.readIntoMemoryBlock (bytes, (ssize_t) limit);
    return true;
   #endif
}
