// A program's main run in a forked child of the test (the kill, fault-loop
// and power-cut tests): the child's set-up before the run, and the argv
// handed to the main.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hostfs.h"
#include "screen/err.h"

namespace support {

// In the child, before the run: alarm(60) ends a run that hangs, its
// standard output and error go to the file out, dir is its working
// directory, the screen headless, the drives and the scripted keys as
// given (empty: none), and the host mapping and the message beep (200 ms
// a message, headless too) are reset.
inline void ChildStart(const std::string &dir, const std::string &out, const std::string &drives,
                       const std::string &keys) {
    alarm(60);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    if (chdir(dir.c_str()) != 0)
        _exit(99);
    setenv("QV_SCREEN", "headless", 1);
    unsetenv("QV_KEYFILE");
    drives.empty() ? unsetenv("QV_DRIVES") : setenv("QV_DRIVES", drives.c_str(), 1);
    keys.empty() ? unsetenv("QV_KEYS") : setenv("QV_KEYS", keys.c_str(), 1);
    HostFsReset();
    errBeepFlag = 0;
}

// The argv of a main over args (which must outlive it), null at its end.
inline std::vector<char *> ChildArgv(std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace support
