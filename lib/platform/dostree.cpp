// The platform's file-tree calls on a Linux host (see dos.h): a directory
// opened once, files below it named by portable names and reached with
// the *at calls relative to the directory's descriptor (no name
// resolution), each written beside its place and renamed over it, and one
// sync of the file system at the close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/dosint.h"
#include "platform/hostfs.h"

namespace {

int treeFd = -1;         // the tree's directory
std::string lastDir;     // the directory of the last file reached ("" the tree)
int lastDirFd = -1;      // its descriptor (treeFd for "")
const char *NEW = ".~w"; // suffix of a file being written

bool PortableChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~' ||
           c == '.';
}

// A portable name: components of the portable characters, none empty or
// starting with a dot.
bool Portable(const char *name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > DOS_TREE_NAME_MAX)
        return false;
    bool start = true;
    for (size_t i = 0; i < n; i++) {
        if (name[i] == '/') {
            if (start)
                return false;
            start = true;
            continue;
        }
        if (!PortableChar(name[i]) || (start && name[i] == '.'))
            return false;
        start = false;
    }
    return !start;
}

void ForgetDir() {
    if (lastDirFd != -1 && lastDirFd != treeFd)
        close(lastDirFd);
    lastDirFd = -1;
    lastDir.clear();
}

// The descriptor of the directory dir below the tree, made on the way
// when make is set; -1 when it cannot be had.  The last one is kept.
int DirFd(const std::string &dir, bool make) {
    if (dir.empty())
        return treeFd;
    if (lastDirFd != -1 && dir == lastDir)
        return lastDirFd;
    ForgetDir();
    int fd = dup(treeFd);
    for (size_t at = 0; fd != -1 && at < dir.size();) {
        size_t slash = dir.find('/', at);
        std::string comp =
            dir.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        at = slash == std::string::npos ? dir.size() : slash + 1;
        if (make)
            mkdirat(fd, comp.c_str(), 0777);
        int next = openat(fd, comp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd != -1) {
        lastDir = dir;
        lastDirFd = fd;
    }
    return fd;
}

// Splits a portable name into its directory and its leaf.
void Split(const char *name, std::string *dir, std::string *leaf) {
    const char *slash = std::strrchr(name, '/');
    dir->assign(name, slash != nullptr ? static_cast<size_t>(slash - name) : 0);
    leaf->assign(slash != nullptr ? slash + 1 : name);
}

// The whole file leaf of the directory; 0, 2 none, 13 unreadable.
uint16_t ReadAll(int dirFd, const std::string &leaf, std::string *bytes) {
    int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1)
        return errno == ENOENT ? DOS_ERR_OPEN : DOS_ERR_IO;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes->resize(ok ? static_cast<size_t>(st.st_size) : 0);
    for (size_t at = 0; ok && at < bytes->size();) {
        ssize_t got = read(fd, &(*bytes)[at], bytes->size() - at);
        ok = got > 0;
        at += ok ? static_cast<size_t>(got) : 0;
    }
    close(fd);
    return ok ? NO_ERROR : DOS_ERR_IO;
}

// True when the file leaf of the directory holds exactly the bytes.
bool Holds(int dirFd, const std::string &leaf, const void *data, uint32_t size) {
    int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1)
        return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
    std::string old;
    if (same) {
        old.resize(size);
        same = pread(fd, old.data(), size, 0) == static_cast<ssize_t>(size) &&
               std::memcmp(old.data(), data, size) == 0;
    }
    close(fd);
    return same;
}

// Writes all size bytes to fd and closes it; false when either failed.
bool WriteAllAndClose(int fd, const void *data, uint32_t size) {
    const char *p = static_cast<const char *>(data);
    bool ok = true;
    for (uint32_t at = 0; ok && at < size;) {
        ssize_t put = write(fd, p + at, size - at);
        ok = put > 0;
        at += ok ? static_cast<uint32_t>(put) : 0;
    }
    return close(fd) == 0 && ok;
}

// Writes the bytes into a new file beside leaf and renames it over leaf.
bool WriteBeside(int dirFd, const std::string &leaf, const void *data, uint32_t size) {
    std::string fresh = leaf + NEW;
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dirFd, fresh.c_str(), flags, 0666);
    if (fd == -1 && errno == EEXIST && unlinkat(dirFd, fresh.c_str(), 0) == 0)
        fd = openat(dirFd, fresh.c_str(), flags, 0666); // left by a run that was cut short
    if (fd == -1)
        return false;
    bool ok = WriteAllAndClose(fd, data, size);
    if (ok && renameat(dirFd, fresh.c_str(), dirFd, leaf.c_str()) == 0)
        return true;
    unlinkat(dirFd, fresh.c_str(), 0);
    return false;
}

// The directory of a name below the open tree (made on the way when make
// is set) in *dirFd, and its leaf: 0; DOS_ERR_PARAM with no tree open or a
// name that is not portable, missing when the directory cannot be had.
uint16_t Reach(const char *name, bool make, uint16_t missing, int *dirFd, std::string *leaf) {
    if (treeFd == -1 || !Portable(name))
        return DOS_ERR_PARAM;
    std::string dir;
    Split(name, &dir, leaf);
    *dirFd = DirFd(dir, make);
    return *dirFd == -1 ? missing : NO_ERROR;
}

} // namespace

uint16_t DosTreeOpen(const char *path) {
    DosTreeClose();
    HostPath hp;
    if (DosResolve(path, &hp, false) != HR_OK)
        return DOS_ERR_PATH;
    if (!hp.exists && !hp.leaf.empty() && mkdir(hp.host.c_str(), 0777) == 0)
        HostNoteAdded(hp.parent, hp.leaf);
    treeFd = open(hp.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return treeFd == -1 ? DOS_ERR_PATH : NO_ERROR;
}

uint16_t DosTreePut(const char *name, const void *data, uint32_t size, uint16_t *written) {
    *written = 0;
    int dirFd = -1;
    std::string leaf;
    if (uint16_t rc = Reach(name, true, DOS_ERR_IO, &dirFd, &leaf))
        return rc;
    if (Holds(dirFd, leaf, data, size)) {
        // A new file a run that was cut short left beside it goes.
        unlinkat(dirFd, (leaf + NEW).c_str(), 0);
        return NO_ERROR;
    }
    if (!WriteBeside(dirFd, leaf, data, size))
        return DOS_ERR_IO;
    *written = 1;
    return NO_ERROR;
}

uint16_t DosTreeGet(const char *name, std::string *bytes) {
    bytes->clear();
    int dirFd = -1;
    std::string leaf;
    if (uint16_t rc = Reach(name, false, DOS_ERR_OPEN, &dirFd, &leaf))
        return rc;
    return ReadAll(dirFd, leaf, bytes);
}

uint16_t DosTreeRemove(const char *name) {
    int dirFd = -1;
    std::string leaf;
    if (uint16_t rc = Reach(name, false, DOS_ERR_OPEN, &dirFd, &leaf))
        return rc;
    if (unlinkat(dirFd, leaf.c_str(), 0) == 0)
        return NO_ERROR;
    return errno == ENOENT ? DOS_ERR_OPEN : DOS_ERR_IO;
}

uint16_t DosTreeClose() {
    if (treeFd == -1)
        return NO_ERROR;
    ForgetDir();
    bool ok = syncfs(treeFd) == 0;
    close(treeFd);
    treeFd = -1;
    return ok ? NO_ERROR : DOS_ERR_HANDLE;
}

// ---------------------------------------------------------------- files in parts

namespace {

// A top-level portable name of the open tree.
bool TopLevel(const char *name) {
    return treeFd != -1 && Portable(name) && std::strchr(name, '/') == nullptr;
}

} // namespace

uint16_t DosTreeAppend(const char *name, const void *data, uint32_t size) {
    if (!TopLevel(name))
        return DOS_ERR_PARAM;
    int fd = openat(treeFd, name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd == -1)
        return DOS_ERR_IO;
    bool ok = WriteAllAndClose(fd, data, size);
    return ok ? NO_ERROR : DOS_ERR_IO;
}

uint16_t DosTreeGetPart(const char *name, uint32_t offset, uint32_t size, std::string *bytes) {
    bytes->clear();
    if (!TopLevel(name))
        return DOS_ERR_PARAM;
    int fd = openat(treeFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1)
        return errno == ENOENT ? DOS_ERR_OPEN : DOS_ERR_IO;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    uint64_t end = ok ? static_cast<uint64_t>(st.st_size) : 0;
    bytes->resize(offset < end ? static_cast<size_t>(std::min<uint64_t>(size, end - offset)) : 0);
    for (size_t at = 0; ok && at < bytes->size();) {
        ssize_t got = pread(fd, &(*bytes)[at], bytes->size() - at, static_cast<off_t>(offset + at));
        ok = got > 0;
        at += ok ? static_cast<size_t>(got) : 0;
    }
    close(fd);
    if (!ok)
        bytes->clear();
    return ok ? NO_ERROR : DOS_ERR_IO;
}

uint16_t DosTreeRename(const char *from, const char *to) {
    if (!TopLevel(from) || !TopLevel(to))
        return DOS_ERR_PARAM;
    if (renameat(treeFd, from, treeFd, to) == 0)
        return NO_ERROR;
    return errno == ENOENT ? DOS_ERR_OPEN : DOS_ERR_IO;
}
