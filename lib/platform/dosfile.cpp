// The platform's file calls on a Linux host (see dos.h): handles, their
// buffered reads and writes, seeks and file information.  Names go through
// hostfs.h; every file call is counted by the test seam (seam.h).
//
// Handles.  A handle (5 to kMaxHandles - 1; 0 to 2 are the standard
// streams) names an open description (Desc): position, access and the
// "written" flag, shared by DOSDUPHANDLE copies.  Every description of the
// same host file (device and inode) shares one Node, which holds the host
// descriptors and one buffer window.  Invariants:
//   1. For each node, buf[0, bufLen) is the content of the file at
//      [bufPos, bufPos + bufLen) as every handle sees it; the bytes
//      buf[dirtyLo, dirtyHi) have not yet been handed to the host.
//   2. bufPos + bufLen <= size, and size is the file's length as every
//      handle sees it (the host's length once the window is flushed).
//   3. A node has a reading descriptor when any of its descriptions may
//      read, and a writing descriptor when any may write.
// So data written through one handle is visible at once to every other
// handle of the file; DOSBUFRESET flushes the window to the host, and
// DOSCLOSE of a written handle flushes it and fdatasyncs.  An exit handler
// flushes and syncs every open file; writes made after it (by later exit
// handlers) go straight through.
//
// A node whose pages are cached (DosCachePages: the files of B-trees) has
// no window: its reads and writes go through the page cache
// (pagecache.h), which holds them until the node is flushed (DOSBUFRESET,
// the close of a written handle, the exit handler) or it must make room.
// For such a node invariant 1 holds of the cached pages, and size is
// always the page file's size.
//
// Deferred syncs (DosDeferSyncs, for a run that a journal makes one unit):
// the close of a written handle hands the bytes to the host and starts
// their write-back, and a duplicate of the host descriptor waits in
// deferred until DosSyncDeferred syncs them all, one after another, so
// that the disk writes the files together.
//
// Order and durability.  Every write through a node counts in its writes;
// durable is that count at its last fdatasync.  A node may wait for
// another (DosWriteAfter: the index waits for the journal that holds the
// originals of its blocks): before any of its bytes reach the host, the
// other node is synced if its durable count is below need.  The close of
// a written handle and DosCommit sync only a node written since its last
// sync.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/dosint.h"
#include "platform/hostfs.h"
#include "platform/pagecache.h"
#include "platform/qvassert.h"
#include "platform/seam.h"

bool DosPreadAll(int fd, uint8_t *dst, uint32_t n, uint64_t off, uint32_t *got) {
    *got = 0;
    while (*got < n) {
        ssize_t r = pread(fd, dst + *got, n - *got, static_cast<off_t>(off + *got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        *got += static_cast<uint32_t>(r);
    }
    return true;
}

namespace {

constexpr int kMaxHandles = 255;
constexpr int kFirstHandle = 5;
constexpr uint32_t kBufSize = 32768;        // a node's window
constexpr uint32_t kAlign = 4096;           // reading on or back: whole pages
constexpr uint32_t kBlock = 512;            // a jump: the 512-byte blocks asked for
constexpr uint32_t kBackRead = 16384;       // a refill just before the window
constexpr uint32_t kLargeIo = 16384;        // transfers this large bypass the window
constexpr uint32_t kWriteBack = 256 * 1024; // written bytes that start the host's write-back
// A request below kLargeIo, placed from its page, always fits a window.
static_assert(kLargeIo + 2 * kAlign <= kBufSize && kBackRead <= kBufSize);

struct Node {
    dev_t dev = 0;
    ino_t ino = 0;
    int rfd = -1; // descriptor for reading, or -1
    int wfd = -1; // descriptor for writing, or -1 (may equal rfd)
    int refs = 0; // descriptions sharing the node
    uint8_t *buf = nullptr;
    uint64_t bufPos = 0;
    uint32_t bufLen = 0;
    uint32_t dirtyLo = 0, dirtyHi = 0;
    uint64_t size = 0;
    uint64_t grownTo = 0;      // end of the bytes written beyond the size at open
    uint64_t startedTo = 0;    // end of the range whose write-back has been started
    PageFile *pages = nullptr; // its cached pages, or null: it uses the window
    Node *first = nullptr;     // the node made durable before this one's bytes go out
    uint64_t need = 0;         // ... up to this many of its writes
    uint64_t writes = 0;       // writes through the node so far
    uint64_t durable = 0;      // writes at its last fdatasync
};

struct Desc {
    Node *node = nullptr; // null for a standard stream
    int streamFd = -1;    // host descriptor of a standard stream
    uint64_t pos = 0;
    bool canRead = false, canWrite = false;
    bool written = false;
    int refs = 0; // handles naming this description
};

// The standard streams, handles 0 to 2: never freed.
Desc stdIn = {nullptr, 0, 0, true, false, false, 1};
Desc stdOut = {nullptr, 1, 0, false, true, false, 1};
Desc stdErr = {nullptr, 2, 0, false, true, false, 1};
Desc *handles[kMaxHandles] = {&stdIn, &stdOut, &stdErr};
Node *nodes[kMaxHandles]; // every live node (at most one per description)
bool writeThrough = false;
bool syncsDeferred = false;
std::vector<int> deferred;          // host descriptors whose sync waits (DosSyncDeferred)
constexpr size_t kMaxDeferred = 32; // more are synced at once (DeferSync)

// ---------------------------------------------------------------- host descriptor helpers

bool PwriteAll(int fd, const uint8_t *src, uint32_t n, uint64_t off) {
    uint32_t done = 0;
    while (done < n) {
        ssize_t r = pwrite(fd, src + done, n - done, static_cast<off_t>(off + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<uint32_t>(r);
    }
    return true;
}

void CloseFd(int fd) {
    if (fd >= 0)
        close(fd);
}

// ---------------------------------------------------------------- nodes and their window

// Once a file has grown by enough, starts the host's write-back of the new
// range without waiting for it, so that the disk works while the program
// goes on and the sync at close finds little left to do.  Rewrites of bytes
// already there (the blocks of a B-tree) start nothing: pages under
// write-back would make the next rewrite of the same block wait.
// Durability is unchanged: only the sync at close promises it.
void StartWriteBack(Node *n, uint64_t off, uint32_t len) {
    uint64_t end = off + len;
    if (end <= n->grownTo)
        return;
    n->grownTo = end;
    if (n->grownTo - n->startedTo < kWriteBack)
        return;
    sync_file_range(n->wfd, static_cast<off_t>(n->startedTo),
                    static_cast<off_t>(n->grownTo - n->startedTo), SYNC_FILE_RANGE_WRITE);
    n->startedTo = n->grownTo;
}

bool Flush(Node *n);

// Makes the node's written bytes durable: flushed, and fdatasync'd when
// any were written since the last time.
bool SyncNode(Node *n) {
    if (!Flush(n) || n->wfd < 0)
        return false;
    if (n->writes != n->durable && fdatasync(n->wfd) != 0)
        return false;
    n->durable = n->writes;
    return true;
}

// Before the node's bytes go to the host: the node it waits for is made
// durable first (see "Order and durability" above).
bool Ordered(Node *n) {
    return n->first == nullptr || n->first->durable >= n->need || SyncNode(n->first);
}

bool OrderedPages(PageFile *f) {
    return Ordered(static_cast<Node *>(f->owner));
}

// Whether the node's bytes may go to the host now: what it waits for is
// durable.  Changes nothing (the checks of the order).
bool InOrder(const Node *n) {
    return n->first == nullptr || n->first->durable >= n->need;
}

bool PagesInOrder(PageFile *f) {
    return InOrder(static_cast<const Node *>(f->owner));
}

// Hands the window's dirty bytes, or the dirty cached pages, to the host.
bool Flush(Node *n) {
    if (n->pages != nullptr)
        return PageFlush(n->pages);
    if (n->dirtyHi <= n->dirtyLo)
        return true;
    if (n->wfd < 0 || !Ordered(n))
        return false;
    QV_ASSERT(InOrder(n));
    uint32_t len = n->dirtyHi - n->dirtyLo;
    uint64_t off = n->bufPos + n->dirtyLo;
    if (!PwriteAll(n->wfd, n->buf + n->dirtyLo, len, off))
        return false;
    n->dirtyLo = n->dirtyHi = 0;
    StartWriteBack(n, off, len);
    return true;
}

uint64_t RoundUp(uint64_t v, uint32_t unit) {
    return (v + unit - 1) / unit * unit;
}

// Where the next window goes so that it holds the request [pos, pos +
// count) (count below kLargeIo): reading on from the window, a whole window
// from the request's page; reading backwards into the window's start,
// kBackRead bytes ending after the request; any other jump only the
// 512-byte blocks that the request touches, so that random reads of small
// records (the blocks of a B-tree) move no more bytes than they need.
void PlaceWindow(const Node *n, uint64_t pos, uint32_t count, uint64_t *start, uint32_t *len) {
    bool held = n->bufLen > 0;
    if (held && pos >= n->bufPos && pos <= n->bufPos + n->bufLen) {
        *start = pos - pos % kAlign;
        *len = kBufSize;
    } else if (held && pos < n->bufPos && pos + count >= n->bufPos &&
               n->bufPos - pos <= kBackRead) {
        uint64_t end = RoundUp(pos + count, kAlign);
        *start = end > kBackRead ? end - kBackRead : 0;
        if (*start > pos)
            *start = pos - pos % kAlign;
        *len = static_cast<uint32_t>(end - *start);
    } else {
        *start = pos - pos % kBlock;
        *len = static_cast<uint32_t>(RoundUp(pos + count, kBlock) - *start);
    }
    if (*len > kBufSize)
        *len = kBufSize;
}

// Moves the window so that it holds the request [pos, pos + count), pos
// below size; the part of the old window that the new one keeps is moved,
// not read again.
bool Refill(Node *n, uint64_t pos, uint32_t count) {
    if (!Flush(n) || n->rfd < 0)
        return false;
    uint64_t start;
    uint32_t len;
    PlaceWindow(n, pos, count, &start, &len);
    uint32_t keep = 0;
    uint64_t oldEnd = n->bufPos + n->bufLen;
    if (n->bufLen > 0 && start >= n->bufPos && start < oldEnd) {
        keep = static_cast<uint32_t>(oldEnd - start);
        if (keep > len)
            keep = len;
        memmove(n->buf, n->buf + (start - n->bufPos), keep);
    }
    uint32_t got = 0;
    n->bufLen = 0;
    n->bufPos = start;
    if (!DosPreadAll(n->rfd, n->buf + keep, len - keep, start + keep, &got))
        return false;
    got += keep;
    if (start + got > n->size)
        got = static_cast<uint32_t>(n->size - start);
    n->bufLen = got;
    return true;
}

// Sets the file's length, flushing first (invariant 2).
bool Truncate(Node *n, uint64_t len) {
    if (!Flush(n) || n->wfd < 0 || !Ordered(n))
        return false;
    int r;
    do {
        r = ftruncate(n->wfd, static_cast<off_t>(len));
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return false;
    n->size = len;
    if (n->pages != nullptr) {
        PageTruncate(n->pages, len);
        PageCut(n->pages, len);
    }
    if (n->grownTo > len)
        n->grownTo = len;
    if (n->startedTo > len)
        n->startedTo = len;
    if (n->bufPos + n->bufLen > len)
        n->bufLen = len > n->bufPos ? static_cast<uint32_t>(len - n->bufPos) : 0;
    return true;
}

Node *FindNode(dev_t dev, ino_t ino) {
    for (Node *n : nodes) {
        if (n != nullptr && n->dev == dev && n->ino == ino)
            return n;
    }
    return nullptr;
}

bool AddNode(Node *n) {
    for (Node *&slot : nodes) {
        if (slot == nullptr) {
            slot = n;
            return true;
        }
    }
    return false;
}

void DropNode(Node *n) {
    for (Node *&slot : nodes) {
        if (slot == n)
            slot = nullptr;
        else if (slot != nullptr && slot->first == n)
            slot->first = nullptr;
    }
    if (n->wfd != n->rfd)
        CloseFd(n->wfd);
    CloseFd(n->rfd);
    free(n->buf);
    if (n->pages != nullptr)
        PageDropAll(n->pages);
    delete n->pages;
    delete n;
}

// The node for a freshly opened host descriptor fd: an existing one of the
// same file (adopting fd where the node lacks that access) or a new one.
// fd is owned by the node afterwards, or closed.  Null on failure.
Node *AttachNode(int fd, const struct stat &st, bool canRead, bool canWrite) {
    Node *n = FindNode(st.st_dev, st.st_ino);
    if (n == nullptr) {
        n = new Node();
        n->buf = static_cast<uint8_t *>(malloc(kBufSize));
        if (n->buf == nullptr || !AddNode(n)) {
            free(n->buf);
            delete n;
            close(fd);
            return nullptr;
        }
        n->dev = st.st_dev;
        n->ino = st.st_ino;
        n->size = static_cast<uint64_t>(st.st_size);
        n->grownTo = n->startedTo = n->size;
    }
    bool used = false;
    if (canRead && n->rfd < 0)
        n->rfd = fd, used = true;
    if (canWrite && n->wfd < 0)
        n->wfd = fd, used = true;
    if (used && n->pages != nullptr)
        n->pages->rfd = n->rfd, n->pages->wfd = n->wfd;
    if (!used)
        close(fd);
    n->refs++;
    return n;
}

// ---------------------------------------------------------------- handles

inline Desc *Lookup(int16_t h) {
    return h >= 0 && h < kMaxHandles ? handles[h] : nullptr;
}

int16_t NewHandle(Desc *d) {
    for (int h = kFirstHandle; h < kMaxHandles; h++) {
        if (handles[h] == nullptr) {
            handles[h] = d;
            d->refs++;
            return static_cast<int16_t>(h);
        }
    }
    return -1;
}

// Syncs (one after another) and closes the descriptors whose sync waits;
// false when one failed (the rest are closed all the same).  Counted by
// the seam as a close when any wait.
bool SyncDeferred() {
    if (deferred.empty())
        return true;
    bool ok = !SeamShouldFail(SEAM_CLOSE);
    for (int fd : deferred) {
        if (ok && fdatasync(fd) != 0)
            ok = false;
        close(fd);
    }
    deferred.clear();
    return ok;
}

// A written node's sync that waits for DosSyncDeferred: its bytes go to
// the host and their write-back starts now.  False when they could not be
// handed over or the descriptor not kept.
bool DeferSync(Node *n) {
    if (!Flush(n) || n->wfd < 0)
        return false;
    if (n->writes == n->durable)
        return true;
    // A long run (an interactive session) keeps few descriptors: past
    // kMaxDeferred the waiting syncs are done now, and a file whose
    // descriptor cannot be kept is synced at once.
    if (deferred.size() >= kMaxDeferred && !SyncDeferred())
        return false;
    int fd = dup(n->wfd);
    if (fd < 0)
        return SyncNode(n);
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    deferred.push_back(fd);
    return true;
}

// Releases one handle's hold on its description; when it was the last,
// the node loses a reference and is dropped with its last one.  A written
// description is flushed and synced first (or its sync deferred).  False
// when that failed.
bool ReleaseHandle(int16_t h) {
    Desc *d = handles[h];
    handles[h] = nullptr;
    bool ok = true;
    Node *n = d->node;
    if (n != nullptr && d->written)
        ok = syncsDeferred ? DeferSync(n) : SyncNode(n);
    if (--d->refs > 0 || d->node == nullptr)
        return ok; // streams stay
    if (n != nullptr && --n->refs == 0) {
        if (!Flush(n))
            ok = false;
        DropNode(n);
    }
    delete d;
    return ok;
}

// At exit: every open file's data reaches the disk; later writes go
// straight through (they come from exit handlers that run after this one).
void ExitFlush() {
    for (Node *n : nodes) {
        if (n == nullptr)
            continue;
        if (n->wfd >= 0)
            SyncNode(n);
    }
    DosSyncDeferred();
    writeThrough = true;
}

struct ExitRegistration {
    ExitRegistration() { std::atexit(ExitFlush); }
} exitRegistration;

// True for the host's answers that mean the file may not be opened so:
// no permission, or a read-only file system.
bool AccessDenied(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Opens the host file for DOSOPEN; the descriptor, or -1.  Nothing is
// written through a symbolic link: a file opened for writing (or created
// over an existing one) must not be a link, and a new file is created
// only where no entry is (a name that another process made meanwhile is
// taken as an existing file: *existed).
int OpenHost(const HostPath &hp, bool create, uint16_t attributes, uint16_t openMode, bool *canRead,
             bool *canWrite, bool *existed) {
    int access = openMode & 7;
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    mode_t perms = (attributes & FILE_READONLY) ? 0444 : 0666;
    *existed = hp.exists;
    if (create) {
        flags |= O_RDWR | O_NOFOLLOW | (hp.exists ? 0 : O_CREAT | O_EXCL);
        *canRead = *canWrite = true;
    } else {
        if (!hp.exists)
            return -1;
        flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY | O_NOFOLLOW : O_RDWR | O_NOFOLLOW;
        *canRead = access != 1;
        *canWrite = access != 0;
    }
    int fd;
    do {
        fd = open(hp.host.c_str(), flags, perms);
        if (fd < 0 && errno == EEXIST && (flags & O_EXCL)) {
            flags &= ~(O_CREAT | O_EXCL);
            *existed = true;
            fd = open(hp.host.c_str(), flags, perms);
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (create && !*existed)
        HostNoteAdded(hp.parent, hp.leaf);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// ---------------------------------------------------------------- files

uint16_t DOSOPEN(const char *path, int16_t *handle, uint16_t *action, uint32_t, uint16_t attributes,
                 uint16_t openFlags, uint16_t openMode, uint32_t) {
    bool create = (openFlags & (FILE_TRUNCATE | FILE_CREATE)) != 0;
    uint16_t fail = create ? DOS_ERR_CREATE : DOS_ERR_OPEN;
    if (handle != nullptr)
        *handle = -1;
    if (action != nullptr)
        *action = create ? 1 : 0;
    if (path == nullptr || handle == nullptr || action == nullptr)
        return fail;
    if (SeamShouldFail(SEAM_OPEN))
        return fail;
    if (seamReadOnly && (create || (openMode & 7) != 0))
        return DOS_ERR_ACCESS;
    HostPath hp;
    if (DosResolve(path, &hp) != HR_OK || hp.leaf.empty())
        return fail;
    bool canRead = false, canWrite = false, existed = false;
    int fd = OpenHost(hp, create, attributes, openMode, &canRead, &canWrite, &existed);
    if (fd < 0)
        return hp.exists && AccessDenied(errno) ? DOS_ERR_ACCESS : fail;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail;
    }
    Node *n = AttachNode(fd, st, canRead, canWrite);
    if (n == nullptr)
        return fail;
    Desc *d = new Desc();
    d->node = n;
    d->canRead = canRead;
    d->canWrite = canWrite;
    int16_t h = NewHandle(d);
    if (h < 0 || (create && existed && !Truncate(n, 0))) {
        if (h >= 0) {
            ReleaseHandle(h);
        } else {
            if (--n->refs == 0)
                DropNode(n);
            delete d;
        }
        return fail;
    }
    *handle = h;
    *action = create ? 2 : 1;
    return NO_ERROR;
}

uint16_t DOSCLOSE(int16_t handle) {
    Desc *d = Lookup(handle);
    if (d == nullptr)
        return DOS_ERR_HANDLE;
    bool injected = SeamShouldFail(SEAM_CLOSE);
    bool ok = ReleaseHandle(handle);
    return ok && !injected ? NO_ERROR : DOS_ERR_HANDLE;
}

namespace {

// Reads from a node at d->pos: large reads straight from the host, others
// through the window, moved first when it does not hold them whole.
uint16_t ReadNode(Desc *d, uint8_t *dst, uint16_t count, uint16_t *got) {
    Node *n = d->node;
    uint64_t pos = d->pos;
    uint32_t want =
        pos >= n->size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(count, n->size - pos));
    *got = 0xFFFF;
    if (n->pages != nullptr) {
        if (want > 0 && !PageRead(n->pages, pos, dst, want))
            return DOS_ERR_IO;
    } else if (want >= kLargeIo) {
        uint32_t k = 0;
        if (!Flush(n) || !DosPreadAll(n->rfd, dst, want, pos, &k))
            return DOS_ERR_IO;
        want = k;
    } else if (want > 0) {
        if (pos < n->bufPos || pos + want > n->bufPos + n->bufLen) {
            if (!Refill(n, pos, want))
                return DOS_ERR_IO;
            uint64_t have = n->bufPos + n->bufLen > pos ? n->bufPos + n->bufLen - pos : 0;
            if (want > have)
                want = static_cast<uint32_t>(have); // the host file shrank
        }
        memcpy(dst, n->buf + (pos - n->bufPos), want);
    }
    d->pos = pos + want;
    *got = static_cast<uint16_t>(want);
    return NO_ERROR;
}

// Writes a large block straight to the host at d->pos; a window that
// overlaps it is dropped (it is clean after the flush).
bool WriteDirect(Desc *d, const uint8_t *src, uint16_t count) {
    Node *n = d->node;
    uint64_t pos = d->pos;
    if (!Flush(n) || n->wfd < 0 || !Ordered(n) || !PwriteAll(n->wfd, src, count, pos))
        return false;
    StartWriteBack(n, pos, count);
    if (pos < n->bufPos + n->bufLen && n->bufPos < pos + count)
        n->bufLen = 0;
    if (pos + count > n->size)
        n->size = pos + count;
    d->pos = pos + count;
    return true;
}

// Writes count bytes (0 < count) at d->pos into the cached pages.
bool WritePages(Desc *d, const uint8_t *src, uint16_t count) {
    Node *n = d->node;
    if (!PageWrite(n->pages, d->pos, src, count))
        return false;
    n->size = n->pages->size;
    d->pos += count;
    return !writeThrough || Flush(n);
}

// Writes count bytes (0 < count) at d->pos, through the node's window.
bool WriteNode(Desc *d, const uint8_t *src, uint16_t count) {
    Node *n = d->node;
    uint64_t pos = d->pos;
    if (n->pages != nullptr)
        return WritePages(d, src, count);
    if (count >= kLargeIo)
        return WriteDirect(d, src, count);
    bool inWindow =
        pos >= n->bufPos && pos <= n->bufPos + n->bufLen && pos + count <= n->bufPos + kBufSize;
    if (!inWindow) {
        if (!Flush(n))
            return false;
        n->bufPos = pos;
        n->bufLen = 0;
    }
    uint32_t at = static_cast<uint32_t>(pos - n->bufPos);
    memcpy(n->buf + at, src, count);
    if (n->dirtyHi <= n->dirtyLo) {
        n->dirtyLo = at;
        n->dirtyHi = at + count;
    } else {
        if (at < n->dirtyLo)
            n->dirtyLo = at;
        if (at + count > n->dirtyHi)
            n->dirtyHi = at + count;
    }
    if (at + count > n->bufLen)
        n->bufLen = at + count;
    if (pos + count > n->size)
        n->size = pos + count;
    d->pos = pos + count;
    return !writeThrough || Flush(n);
}

uint16_t StreamRead(Desc *d, void *buffer, uint16_t count, uint16_t *bytesRead) {
    ssize_t r;
    do {
        r = read(d->streamFd, buffer, count);
    } while (r < 0 && errno == EINTR);
    *bytesRead = r < 0 ? 0xFFFF : static_cast<uint16_t>(r);
    return r < 0 ? DOS_ERR_IO : NO_ERROR;
}

uint16_t StreamWrite(Desc *d, const void *data, uint16_t count, uint16_t *bytesWritten) {
    uint16_t done = 0;
    while (done < count) {
        ssize_t r = write(d->streamFd, static_cast<const uint8_t *>(data) + done, count - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            *bytesWritten = 0xFFFF;
            return DOS_ERR_IO;
        }
        done = static_cast<uint16_t>(done + r);
    }
    *bytesWritten = done;
    return NO_ERROR;
}

} // namespace

namespace {

// What DOSREAD and DOSWRITE check first.  The count out (*done, or sink
// when the caller gave none) is 0xFFFF until the transfer is made; the
// handle must name a description open for it, no fault be armed and a
// buffer be there for a count.  The description, or null with *rc.
Desc *TransferStart(int16_t handle, const void *buffer, uint16_t count, bool write, uint16_t **done,
                    uint16_t *sink, uint16_t *rc) {
    if (*done == nullptr)
        *done = sink;
    **done = 0xFFFF;
    Desc *d = Lookup(handle);
    *rc = DOS_ERR_HANDLE;
    if (d == nullptr)
        return nullptr;
    *rc = DOS_ERR_IO;
    if (SeamShouldFail(write ? SEAM_WRITE : SEAM_READ))
        return nullptr;
    *rc = DOS_ERR_ACCESS;
    if (!(write ? d->canWrite : d->canRead))
        return nullptr;
    *rc = DOS_ERR_IO;
    return buffer == nullptr && count > 0 ? nullptr : d;
}

// DOSREAD apart from its fast path.
__attribute__((noinline)) uint16_t ReadSlow(int16_t handle, void *buffer, uint16_t count,
                                            uint16_t *bytesRead) {
    uint16_t sink, rc;
    Desc *d = TransferStart(handle, buffer, count, false, &bytesRead, &sink, &rc);
    if (d == nullptr)
        return rc;
    if (d->node == nullptr)
        return StreamRead(d, buffer, count, bytesRead);
    return ReadNode(d, static_cast<uint8_t *>(buffer), count, bytesRead);
}

} // namespace

uint16_t DOSREAD(int16_t handle, void *buffer, uint16_t count, uint16_t *bytesRead) {
    // Fast path: a small read that the window holds whole, no fault armed.
    Desc *d = Lookup(handle);
    if (d != nullptr && d->node != nullptr && d->canRead && buffer != nullptr &&
        bytesRead != nullptr && !seamArmed) {
        const Node *n = d->node;
        uint64_t pos = d->pos;
        if (pos >= n->bufPos && pos - n->bufPos + count <= n->bufLen) {
            ++seamCalls[SEAM_READ];
            ++seamCalls[SEAM_ANY];
            memcpy(buffer, n->buf + (pos - n->bufPos), count);
            d->pos = pos + count;
            *bytesRead = count;
            return NO_ERROR;
        }
    }
    return ReadSlow(handle, buffer, count, bytesRead);
}

uint16_t DOSWRITE(int16_t handle, const void *data, uint16_t count, uint16_t *bytesWritten) {
    uint16_t sink, rc;
    Desc *d = TransferStart(handle, data, count, true, &bytesWritten, &sink, &rc);
    if (d == nullptr)
        return rc;
    if (d->node == nullptr)
        return StreamWrite(d, data, count, bytesWritten);
    d->written = true;
    d->node->writes++;
    if (count == 0) {
        if (!Truncate(d->node, d->pos))
            return DOS_ERR_IO;
        *bytesWritten = 0;
        return NO_ERROR;
    }
    if (d->pos + count > DOS_MAX_POS + 1)
        return DOS_ERR_IO;
    if (!WriteNode(d, static_cast<const uint8_t *>(data), count))
        return DOS_ERR_IO;
    *bytesWritten = count;
    return NO_ERROR;
}

uint16_t DOSCHGFILEPTR(int16_t handle, int32_t offset, uint16_t origin, uint32_t *newPos) {
    uint32_t sink;
    if (newPos == nullptr)
        newPos = &sink;
    *newPos = 0xFFFFFFFFu;
    Desc *d = Lookup(handle);
    if (d == nullptr)
        return DOS_ERR_HANDLE;
    if (SeamShouldFail(SEAM_SEEK))
        return DOS_ERR_IO;
    if (origin == FILE_CURRENT && d->node != nullptr) {
        int64_t target = static_cast<int64_t>(d->pos) + offset;
        if (target < 0 || target > static_cast<int64_t>(DOS_MAX_POS))
            return DOS_ERR_PARAM;
        d->pos = static_cast<uint64_t>(target);
        *newPos = static_cast<uint32_t>(target);
        return NO_ERROR;
    }
    if (origin > FILE_END)
        return DOS_ERR_PARAM;
    if (d->node == nullptr) {
        static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
        off_t r = lseek(d->streamFd, offset, whence[origin]);
        if (r < 0)
            return DOS_ERR_IO;
        *newPos = static_cast<uint32_t>(r);
        return NO_ERROR;
    }
    int64_t base = origin == FILE_BEGIN     ? 0
                   : origin == FILE_CURRENT ? static_cast<int64_t>(d->pos)
                                            : static_cast<int64_t>(d->node->size);
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(DOS_MAX_POS))
        return DOS_ERR_PARAM;
    d->pos = static_cast<uint64_t>(target);
    *newPos = static_cast<uint32_t>(target);
    return NO_ERROR;
}

uint16_t DOSDUPHANDLE(int16_t handle, int16_t *newHandle) {
    Desc *d = Lookup(handle);
    if (newHandle != nullptr)
        *newHandle = -1;
    if (d == nullptr || newHandle == nullptr)
        return DOS_ERR_HANDLE;
    if (SeamShouldFail(SEAM_OPEN))
        return DOS_ERR_HANDLE;
    int16_t h = NewHandle(d);
    if (h < 0)
        return DOS_ERR_HANDLE;
    *newHandle = h;
    return NO_ERROR;
}

uint16_t DOSBUFRESET(int16_t handle) {
    Desc *d = Lookup(handle);
    if (d == nullptr)
        return DOS_ERR_HANDLE;
    if (SeamShouldFail(SEAM_CLOSE))
        return DOS_ERR_HANDLE;
    if (d->node != nullptr && !Flush(d->node))
        return DOS_ERR_HANDLE;
    return NO_ERROR;
}

uint16_t DOSNEWSIZE(int16_t handle, uint32_t newSize) {
    Desc *d = Lookup(handle);
    if (d == nullptr)
        return DOS_ERR_HANDLE;
    if (d->node == nullptr)
        return DOS_ERR_IO;
    if (!d->canWrite)
        return DOS_ERR_ACCESS;
    d->pos = newSize;
    uint16_t written;
    return DOSWRITE(handle, "", 0, &written);
}

namespace {

int NodeFd(const Node *n) {
    return n->rfd >= 0 ? n->rfd : n->wfd;
}

} // namespace

uint16_t DOSQFILEINFO(int16_t handle, uint16_t, FILESTATUS *info, uint16_t) {
    Desc *d = Lookup(handle);
    if (d == nullptr || info == nullptr || d->node == nullptr)
        return DOS_ERR_HANDLE;
    if (SeamShouldFail(SEAM_SEEK))
        return DOS_ERR_HANDLE;
    Node *n = d->node;
    struct stat st;
    // Cached pages stay cached: the size is known without them.
    if ((n->pages == nullptr && !Flush(n)) || fstat(NodeFd(n), &st) != 0)
        return DOS_ERR_HANDLE;
    put2(info->b + FST_WDATE, HostPackDate(st.st_mtime));
    put2(info->b + FST_WTIME, HostPackTime(st.st_mtime));
    put4(info->b + FST_SIZE, n->size > DOS_MAX_POS ? 0xFFFFFFFFu : static_cast<uint32_t>(n->size));
    d->pos = n->size;
    return NO_ERROR;
}

uint16_t DOSSETFILEINFO(int16_t handle, uint16_t, const FILESTATUS *info, uint16_t) {
    Desc *d = Lookup(handle);
    if (d == nullptr || info == nullptr || d->node == nullptr)
        return DOS_ERR_HANDLE;
    time_t t = HostUnpackDateTime(get2(info->b + FST_WDATE), get2(info->b + FST_WTIME));
    if (t == static_cast<time_t>(-1) || !Flush(d->node))
        return DOS_ERR_HANDLE;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    return futimens(NodeFd(d->node), times) == 0 ? NO_ERROR : DOS_ERR_HANDLE;
}

uint16_t DOSFILELOCKS(int16_t, const void *, const void *) {
    return NO_ERROR;
}

namespace {

// The bytes of the window from d->pos on, the window moved there first
// when it does not hold that position: *data and *count (0 at the end of
// the file).  False on a read failure.  The position does not move.
bool Lend(Desc *d, const uint8_t **data, uint32_t *count) {
    Node *n = d->node;
    uint64_t pos = d->pos;
    *data = n->buf;
    *count = 0;
    if (n->pages != nullptr)
        return pos >= n->size || PageLend(n->pages, pos, data, count);
    if (pos < n->bufPos || pos >= n->bufPos + n->bufLen) {
        if (pos >= n->size)
            return true;
        if (!Refill(n, pos, 1))
            return false;
        if (pos < n->bufPos || pos >= n->bufPos + n->bufLen)
            return true; // the host file shrank
    }
    *data = n->buf + (pos - n->bufPos);
    *count = static_cast<uint32_t>(n->bufPos + n->bufLen - pos);
    return true;
}

// The byte at d->pos: 0-255, -1 at the end of the file, -2 on a read
// failure.  The position does not move.
int PeekByte(Desc *d) {
    const uint8_t *p;
    uint32_t avail;
    if (!Lend(d, &p, &avail))
        return -2;
    return avail > 0 ? *p : -1;
}

// Copies from d->pos into buffer, at most room bytes, up to and including
// the first LF, moving the position past them; a CR LF is stored as an LF.
// The bytes stored, or -1 on a read failure.
int32_t CopyLine(Desc *d, char *buffer, uint16_t room) {
    uint16_t stored = 0;
    while (stored < room) {
        const uint8_t *p;
        uint32_t avail;
        if (!Lend(d, &p, &avail))
            return -1;
        if (avail == 0)
            break;
        uint32_t take = std::min<uint32_t>(avail, room - stored);
        const void *lf = memchr(p, '\n', take);
        uint32_t k =
            lf != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t *>(lf) - p) + 1 : take;
        memcpy(buffer + stored, p, k);
        stored = static_cast<uint16_t>(stored + k);
        d->pos += k;
        if (lf != nullptr) {
            if (stored >= 2 && buffer[stored - 2] == '\r') { // CR LF: one LF
                stored--;
                buffer[stored - 1] = '\n';
            }
            return stored;
        }
    }
    // A CR in the last place still pairs with the LF that follows it.
    if (stored > 0 && buffer[stored - 1] == '\r' && PeekByte(d) == '\n') {
        d->pos++;
        buffer[stored - 1] = '\n';
    }
    return stored;
}

// DOSPEEK apart from its fast path.
__attribute__((noinline)) uint16_t PeekSlow(int16_t handle, const uint8_t **data, uint32_t *count) {
    Desc *d = Lookup(handle);
    if (d == nullptr || d->node == nullptr || data == nullptr || count == nullptr) {
        return DOS_ERR_HANDLE;
    }
    if (SeamShouldFail(SEAM_READ))
        return DOS_ERR_IO;
    if (!d->canRead)
        return DOS_ERR_ACCESS;
    return Lend(d, data, count) ? NO_ERROR : DOS_ERR_IO;
}

} // namespace

uint16_t DOSPEEK(int16_t handle, const uint8_t **data, uint32_t *count) {
    // Fast path: the window holds the position, no fault armed.
    const Desc *d = Lookup(handle);
    if (d != nullptr && d->node != nullptr && d->canRead && data != nullptr && count != nullptr &&
        !seamArmed) {
        const Node *n = d->node;
        uint64_t at = d->pos - n->bufPos; // wraps, and so misses, below the window
        if (at < n->bufLen) {
            ++seamCalls[SEAM_READ];
            ++seamCalls[SEAM_ANY];
            *data = n->buf + at;
            *count = static_cast<uint32_t>(n->bufLen - at);
            return NO_ERROR;
        }
    }
    return PeekSlow(handle, data, count);
}

uint16_t DOSSKIP(int16_t handle, uint32_t count) {
    Desc *d = Lookup(handle);
    if (d == nullptr || d->node == nullptr)
        return DOS_ERR_HANDLE;
    if (d->pos + count > DOS_MAX_POS)
        return DOS_ERR_PARAM;
    d->pos += count;
    return NO_ERROR;
}

uint16_t DOSREADLINE(int16_t handle, char *buffer, uint16_t size, uint16_t *bytesRead) {
    uint16_t sink;
    if (bytesRead == nullptr)
        bytesRead = &sink;
    *bytesRead = 0xFFFF;
    Desc *d = Lookup(handle);
    if (d == nullptr)
        return DOS_ERR_HANDLE;
    if (SeamShouldFail(SEAM_READ))
        return DOS_ERR_IO;
    if (!d->canRead)
        return DOS_ERR_ACCESS;
    if (buffer == nullptr || size < 2 || d->node == nullptr)
        return DOS_ERR_IO;
    int32_t stored = CopyLine(d, buffer, static_cast<uint16_t>(size - 1));
    if (stored < 0)
        return DOS_ERR_IO;
    buffer[stored] = 0;
    *bytesRead = static_cast<uint16_t>(stored);
    return NO_ERROR;
}

void DosFlushAll() {
    for (Node *n : nodes) {
        if (n != nullptr)
            Flush(n);
    }
}

uint16_t DosCachePages(int16_t handle) {
    Desc *d = Lookup(handle);
    if (d == nullptr || d->node == nullptr)
        return DOS_ERR_HANDLE;
    Node *n = d->node;
    if (n->pages != nullptr)
        return NO_ERROR;
    if (n->rfd < 0)
        return DOS_ERR_ACCESS; // a page is read before it is changed
    if (!Flush(n))
        return DOS_ERR_IO;
    n->bufLen = 0;
    n->pages = new PageFile();
    n->pages->rfd = n->rfd;
    n->pages->wfd = n->wfd;
    n->pages->size = n->pages->hostSize = n->size;
    n->pages->owner = n;
    n->pages->before = OrderedPages;
    n->pages->inOrder = PagesInOrder;
    return NO_ERROR;
}

uint16_t DosCommit(int16_t handle) {
    Desc *d = Lookup(handle);
    if (d == nullptr)
        return DOS_ERR_HANDLE;
    if (SeamShouldFail(SEAM_CLOSE))
        return DOS_ERR_HANDLE;
    if (d->node != nullptr && !SyncNode(d->node))
        return DOS_ERR_HANDLE;
    return NO_ERROR;
}

uint16_t DosReadAhead(int16_t handle, uint32_t pos, uint32_t len) {
    Desc *d = Lookup(handle);
    if (d == nullptr || d->node == nullptr || !d->canRead)
        return DOS_ERR_HANDLE;
    if (d->node->pages != nullptr)
        PagePrefetch(d->node->pages, pos, len);
    return NO_ERROR;
}

void DosDeferSyncs() {
    syncsDeferred = true;
}

uint16_t DosSyncDeferred() {
    syncsDeferred = false;
    return SyncDeferred() ? NO_ERROR : DOS_ERR_HANDLE;
}

uint16_t DosWriteAfter(int16_t handle, int16_t first) {
    Desc *d = Lookup(handle), *f = Lookup(first);
    if (d == nullptr || f == nullptr || d->node == nullptr || f->node == nullptr ||
        d->node == f->node || f->node->first == d->node)
        return DOS_ERR_HANDLE;
    d->node->first = f->node;
    d->node->need = f->node->writes;
    return NO_ERROR;
}

bool DosWaitsFor(int16_t handle, int16_t first) {
    const Desc *d = Lookup(handle), *f = Lookup(first);
    return d != nullptr && f != nullptr && d->node != nullptr && f->node != nullptr &&
           d->node->first == f->node;
}
