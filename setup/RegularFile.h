#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Reading a file the user chose, which may be anything: only a regular file is opened (a pipe, a
    device or a folder is refused unopened, so that nothing blocks or acts on a device). */
namespace RegularFile
{
/** Any thread. Up to `limit` bytes of `file` into `bytes`; false when it is not a regular file or
    cannot be read. */
bool read (const juce::File& file, std::size_t limit, juce::MemoryBlock& bytes);
} // namespace RegularFile
