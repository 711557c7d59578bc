// Programs killed in the middle: a program's main run in a forked child
// that ends with SIGKILL at its nth platform call (counted through the
// platform seam's hook), headless, in a given directory, its output
// thrown away.  The counts live in memory shared with the child, so a run
// without a kill tells the test how many calls a whole run makes.
#pragma once
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/seam.h"
#include "support/child.h"

namespace support {

// Shared with the child: the call to die at (0: none) and the calls made.
struct KillShared {
    uint32_t dieAt;
    uint32_t calls;
};

inline KillShared *&KillCounts() {
    static KillShared *shared = nullptr;
    return shared;
}

inline bool KillHook(SeamClass, uint32_t) {
    KillShared *s = KillCounts();
    if (++s->calls == s->dieAt)
        kill(getpid(), SIGKILL);
    return false;
}

// The shared counts, mapped once per test (null when they cannot be);
// KillUnmap gives them back.
inline KillShared *KillMap() {
    void *mem = mmap(nullptr, sizeof(KillShared), PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    KillCounts() = mem == MAP_FAILED ? nullptr : static_cast<KillShared *>(mem);
    return KillCounts();
}
inline void KillUnmap() {
    if (KillCounts() != nullptr)
        munmap(KillCounts(), sizeof(KillShared));
    KillCounts() = nullptr;
}

// Runs main(args) (args[0] the program's name) in a forked child in dir,
// dying at call dieAt (0: never); the wait status.  KillCounts()->calls
// holds the calls the child made.
inline int RunDyingAt(int (*main)(int, char **), std::vector<std::string> args,
                      const std::string &dir, uint32_t dieAt) {
    *KillCounts() = KillShared{dieAt, 0};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        ChildStart(dir, "/dev/null", "", "");
        std::vector<char *> argv = ChildArgv(args);
        SeamReset();
        SeamSetHook(KillHook);
        std::exit(main(static_cast<int>(args.size()), argv.data()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace support
