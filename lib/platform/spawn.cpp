// Starting programs through the command search path with posix_spawnp.
// The child inherits the environment and the open descriptors.
#include "platform/spawn.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

// Waits for pid; its exit status, or -1 when it did not end normally.
static int WaitForChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SpawnProgram(int mode, const char *path, char *const argv[]) {
    if (mode == 2) {
        execvp(path, argv);
        return -1;
    }
    if (mode != 0 && mode != 1)
        return -1;
    pid_t pid = 0;
    if (posix_spawnp(&pid, path, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return mode == 0 ? WaitForChild(pid) : static_cast<int>(pid);
}
