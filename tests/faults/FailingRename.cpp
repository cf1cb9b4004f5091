/*
 * Takes the place of rename() in the test process: each call is recorded, then refused with the
 * armed error or handed to the C library. The tests steer it through the functions at the end,
 * under the same mutex.
 */
#include "tests/faults/FailingRename.h"

#include <cerrno>
#include <dlfcn.h>
#include <mutex>

namespace
{
std::mutex mutex; // guards the two below; any thread that renames
int armedError = 0;
std::vector<FailingRename::Call> calls;
} // namespace

extern "C" int rename (const char* from, const char* to) noexcept
{
    int error = 0;

    {
        std::lock_guard<std::mutex> lock (mutex);
        calls.push_back ({ from, to });
        // Copied under the lock, which is released before the real rename runs.
        error = armedError;
    }

    if (error != 0)
    {
        errno = error;
        return -1;
    }

    using Rename = int (*) (const char*, const char*);
    // RTLD_NEXT finds the definition after this one; calling rename by name would recurse.
    static const auto real = reinterpret_cast<Rename> (dlsym (RTLD_NEXT, "rename"));
    return real (from, to);
}

void FailingRename::arm (int error)
{
    std::lock_guard<std::mutex> lock (mutex);
    armedError = error;
}

std::vector<FailingRename::Call> FailingRename::getCalls()
{
    std::lock_guard<std::mutex> lock (mutex);
    return calls;
}

void FailingRename::clearCalls()
{
    std::lock_guard<std::mutex> lock (mutex);
    calls.clear();
}
