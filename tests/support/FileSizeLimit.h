#pragma once

#include "platform/FileSizeSignal.h"

#include <sys/resource.h>

/** While it lives, no file of this process can grow beyond `bytes`: writes beyond it come up
    short, as on a full disk. SIGXFSZ is ignored as the program ignores it from its start (and
    stays so afterwards), so such a write fails instead of ending the test. POSIX only. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        platform::ignoreFileSizeSignal();
        getrlimit (RLIMIT_FSIZE, &saved);
        auto limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit() { setrlimit (RLIMIT_FSIZE, &saved); }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit saved {};
};
