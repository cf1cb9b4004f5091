// stress-ng on every core, for the benchmarks' --load.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

/** stress-ng on every core, as a child process in a process group of its own; ended by its id. */
class StressLoad
{
public:
    /** Runs for at most `seconds` plus a margin (a safety net: the destructor ends it). */
    explicit StressLoad (double seconds)
    {
        const auto cores = std::to_string (std::max (1u, std::thread::hardware_concurrency()));
        const auto timeout = std::to_string ((int) seconds + 120) + "s";
        std::vector<std::string> args { "stress-ng", "--cpu", cores, "--timeout", timeout, "--quiet" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        if (posix_spawnp (&pid, "stress-ng", &files, &attributes, argv.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&files);
        posix_spawnattr_destroy (&attributes);
        std::this_thread::sleep_for (std::chrono::seconds (1)); // let every worker get going
    }

    ~StressLoad()
    {
        if (pid <= 0)
            return;
        kill (-pid, SIGTERM); // the child's own group: the child and its workers, nobody else's
        int status = 0;
        waitpid (pid, &status, 0);
    }

    bool isRunning() const noexcept { return pid > 0; }

private:
    pid_t pid = -1;

    StressLoad (const StressLoad&) = delete;
    StressLoad& operator= (const StressLoad&) = delete;
};
