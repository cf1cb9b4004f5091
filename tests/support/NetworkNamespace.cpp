/*
 * Builds one shell line that starts the running executable again inside `unshare -rn`, reads
 * everything it prints through a pipe and returns that text with the command's status.
 */
#include "tests/support/NetworkNamespace.h"

#include <array>
#include <cstdio>
#include <unistd.h>

namespace
{
/** What a command printed (stdout and stderr) and its exit status. */
int runCommand (const std::string& command, std::string& output)
{
    auto* pipe = popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;

    std::array<char, 4096> buffer {};
    while (fgets (buffer.data(), (int) buffer.size(), pipe) != nullptr)
        output += buffer.data();

    // This is a wait status: 0 means success, but an exit code of 1 arrives as 256.
    return pclose (pipe);
}

std::string thisBinary()
{
    std::array<char, 4096> path {};
    const auto length = readlink ("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string (path.data(), (size_t) length) : std::string();
}
} // namespace

NetworkNamespace::Run NetworkNamespace::runCases (const std::string& filter, bool loopbackUp)
{
    // The single quotes put around `inner` below leave $0 to the inner shell, which gets the
    // binary's path as that argument.
    const std::string inner = std::string (loopbackUp ? "ip link set lo up && " : "")
                              + "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
    Run run;
    run.status = runCommand ("unshare -rn sh -c '" + inner + "' " + thisBinary(), run.output);
    return run;
}
