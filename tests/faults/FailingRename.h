#pragma once

#include <string>
#include <vector>

/** This test binary's own rename(): every caller in the process, JUCE and the C++ library
    included, reaches it instead of the C library's. Unarmed it records the call and passes it on;
    armed it records the call and fails it with the chosen error, as a file system that cannot
    rename (EXDEV, EBUSY) would, leaving both names as they were. Any thread. */
namespace FailingRename
{
struct Call
{
    std::string from, to;
};

/** From now on every rename fails with `error`; 0 passes them on again. */
void arm (int error);

/** The renames since the last clearCalls(), in order. */
std::vector<Call> getCalls();
void clearCalls();
} // namespace FailingRename
