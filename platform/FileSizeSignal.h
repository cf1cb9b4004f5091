#pragma once

namespace platform
{
/** Makes a write beyond the process's file-size limit (`ulimit -f`) fail with EFBIG, as on a full
    disk, instead of raising SIGXFSZ, whose default action ends the process: a save then reports
    its failure and the old file stays. The setting is the whole process's; call it once at
    start-up, before any thread writes a file. Does nothing on systems without that signal. */
void ignoreFileSizeSignal();
} // namespace platform
