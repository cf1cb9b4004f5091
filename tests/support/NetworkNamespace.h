#pragma once

#include <string>

/** Runs this test binary again in a user and network namespace of its own (`unshare -rn`), where
    no other machine is reachable and Link peers meet only each other, for the cases that talk
    over the network. Those cases are disabled in an ordinary run; the run in the namespace takes
    them with --gtest_also_run_disabled_tests. */
namespace NetworkNamespace
{
struct Run
{
    int status = -1; // the inner run's exit status (0: every case passed)
    std::string output; // what it printed, stdout and stderr
    bool refused() const { return output.find ("unshare") != std::string::npos; }
    bool passed() const { return status == 0 && output.find ("[  PASSED  ]") != std::string::npos; }
};

/** This binary's cases matching `filter` (disabled ones included) in a fresh namespace, with its
    loopback interface brought up or left down. */
Run runCases (const std::string& filter, bool loopbackUp);
} // namespace NetworkNamespace
