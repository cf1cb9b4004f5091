/*
 * Sets the process's SIGXFSZ disposition to ignore, which child processes inherit, even across
 * exec.
 */
#include "platform/FileSizeSignal.h"

#include <csignal>

namespace platform
{
void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset (&action.sa_mask);
    sigaction (SIGXFSZ, &action, nullptr);
#endif
}
} // namespace platform
