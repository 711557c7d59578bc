// PAGECACHE: the bounded page cache of the file calls (see pagecache.h
// for the page record and the invariants kept here).
#include "platform/pagecache.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dosint.h"
#include "platform/qvassert.h"

struct Page {
    PageFile *file;
    uint64_t index;
    Page *older, *newer; // the list from least to most recently used
    bool dirty;
    uint8_t data[PAGE_BYTES];
};

namespace {

Page *oldest = nullptr, *newest = nullptr;
uint32_t pageCount = 0;
uint32_t budget = PAGE_BUDGET;
uint32_t hostWrites = 0;
constexpr int kRunPages = 64; // pages handed to the host in one call at most

void Unlink(Page *p) {
    (p->older ? p->older->newer : oldest) = p->newer;
    (p->newer ? p->newer->older : newest) = p->older;
    p->older = p->newer = nullptr;
}

void LinkNewest(Page *p) {
    p->older = newest;
    p->newer = nullptr;
    (newest ? newest->newer : oldest) = p;
    newest = p;
}

void Touch(Page *p) {
    if (p != newest) {
        Unlink(p);
        LinkNewest(p);
    }
}

void FreePage(Page *p) {
    QV_ASSERT(p->file->pages[p->index] == p); // invariant 1
    Unlink(p);
    if (p->dirty)
        p->file->dirtyPages--;
    if (p->file->last == p)
        p->file->last = nullptr;
    p->file->pages[p->index] = nullptr;
    pageCount--;
    free(p);
}

uint64_t PageStart(const Page *p) {
    return p->index * PAGE_BYTES;
}

// The bytes of the page the host gets: up to the file's size.
uint32_t HostBytes(const Page *p) {
    uint64_t end = p->file->size - PageStart(p);
    return end < PAGE_BYTES ? static_cast<uint32_t>(end) : PAGE_BYTES;
}

// Writes pages [0, n) of run, contiguous and of one file, at the first
// one's offset, retrying after signals and short writes.
bool WriteRun(Page *const *run, int n) {
    PageFile *f = run[0]->file;
    if (f->wfd < 0 || (f->before != nullptr && !f->before(f)))
        return false;
    QV_ASSERT(f->inOrder == nullptr || f->inOrder(f)); // invariant 4
    QV_ASSERT(f->dirtyPages >= static_cast<uint32_t>(n));
    iovec iov[kRunPages];
    for (int i = 0; i < n; i++)
        iov[i] = {run[i]->data, HostBytes(run[i])};
    uint64_t off = PageStart(run[0]);
    int first = 0;
    while (first < n) {
        hostWrites++;
        ssize_t r = pwritev(f->wfd, iov + first, n - first, static_cast<off_t>(off));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        off += static_cast<uint64_t>(r);
        for (size_t left = static_cast<size_t>(r); left > 0 && first < n;) {
            size_t take = left < iov[first].iov_len ? left : iov[first].iov_len;
            iov[first].iov_base = static_cast<uint8_t *>(iov[first].iov_base) + take;
            iov[first].iov_len -= take;
            left -= take;
            if (iov[first].iov_len == 0)
                first++;
        }
    }
    for (int i = 0; i < n; i++) {
        run[i]->dirty = false;
        f->dirtyPages--;
    }
    if (off > f->hostSize)
        f->hostSize = off;
    return true;
}

// Makes room for one more page: the least recently used page whose
// bytes are safe goes (a dirty one is written first).  A page whose write
// failed stays dirty, to be written by the file's next flush or reported
// by it (invariant 1).
void MakeRoom() {
    Page *p = oldest;
    while (pageCount >= budget && p != nullptr) {
        Page *next = p->newer;
        if (!p->dirty || WriteRun(&p, 1))
            FreePage(p);
        p = next;
    }
}

// Where the host's bytes of the file end for reading: below its length
// and the file's size; past it a new page is zero (invariant 2).
uint64_t HostEnd(const PageFile *f) {
    return f->hostSize < f->size ? f->hostSize : f->size;
}

// A new page, filled, becomes the file's page at index (invariant 1).
void Adopt(PageFile *f, Page *p, uint64_t index) {
    p->file = f;
    p->index = index;
    p->dirty = false;
    if (index >= f->pages.size())
        f->pages.resize(index + 1, nullptr);
    f->pages[index] = p;
    LinkNewest(p);
    pageCount++;
}

// Fills a new page (index already set) from the host: the bytes below
// HostEnd; the rest are zero.
bool Fill(PageFile *f, Page *p) {
    memset(p->data, 0, PAGE_BYTES);
    uint64_t start = PageStart(p);
    uint64_t end = HostEnd(f);
    if (start >= end)
        return true;
    uint32_t want = end - start < PAGE_BYTES ? static_cast<uint32_t>(end - start) : PAGE_BYTES;
    uint32_t got = 0;
    return f->rfd >= 0 && DosPreadAll(f->rfd, p->data, want, start, &got);
}

// The page of the file with that index, read in when not cached; null on
// a read error or when no memory is left.
Page *GetPage(PageFile *f, uint64_t index) {
    if (f->last != nullptr && f->last->index == index) {
        QV_ASSERT(f->last->file == f && f->pages[index] == f->last); // invariant 1
        Touch(f->last);
        return f->last;
    }
    if (index < f->pages.size() && f->pages[index] != nullptr) {
        QV_ASSERT(f->pages[index]->file == f && f->pages[index]->index == index);
        Touch(f->pages[index]);
        return f->last = f->pages[index];
    }
    MakeRoom();
    Page *p = static_cast<Page *>(malloc(sizeof(Page)));
    if (p == nullptr)
        return nullptr;
    p->index = index;
    if (!Fill(f, p)) {
        free(p);
        return nullptr;
    }
    Adopt(f, p, index);
    return f->last = p;
}

// Reads n (at most kRunPages) pages from first on, none of them cached,
// with one host call, and caches them; false (nothing cached) on a read
// error or when no memory is left.  The bytes are those Fill would give.
bool FillRun(PageFile *f, uint64_t first, int n) {
    Page *run[kRunPages];
    iovec iov[kRunPages];
    int made = 0;
    while (made < n && (run[made] = static_cast<Page *>(malloc(sizeof(Page)))) != nullptr) {
        iov[made] = {run[made]->data, PAGE_BYTES};
        made++;
    }
    uint64_t start = first * PAGE_BYTES;
    uint64_t end = HostEnd(f);
    uint64_t want = end > start ? std::min<uint64_t>(end - start, uint64_t{PAGE_BYTES} * n) : 0;
    ssize_t r = 0;
    if (made == n && f->rfd >= 0 && want > 0) {
        do
            r = preadv(f->rfd, iov, n, static_cast<off_t>(start));
        while (r < 0 && errno == EINTR);
    }
    if (made < n || f->rfd < 0 || r < 0 || static_cast<uint64_t>(r) < want) {
        for (int i = 0; i < made; i++)
            free(run[i]);
        return false;
    }
    for (int i = 0; i < n; i++) {
        uint64_t at = uint64_t{PAGE_BYTES} * i; // from start
        uint64_t held = want > at ? want - at : 0;
        if (held < PAGE_BYTES)
            memset(run[i]->data + held, 0, PAGE_BYTES - held);
        Adopt(f, run[i], first + static_cast<uint64_t>(i));
    }
    return true;
}

} // namespace

void PagePrefetch(PageFile *f, uint64_t pos, uint64_t len) {
    uint64_t end = pos + len < f->size ? pos + len : f->size;
    uint64_t last = (end + PAGE_BYTES - 1) / PAGE_BYTES;
    for (uint64_t i = pos / PAGE_BYTES; i < last;) {
        if (i < f->pages.size() && f->pages[i] != nullptr) {
            i++;
            continue;
        }
        int n = 1;
        while (n < kRunPages && i + static_cast<uint64_t>(n) < last &&
               (i + static_cast<uint64_t>(n) >= f->pages.size() || f->pages[i + n] == nullptr))
            n++;
        if (pageCount + static_cast<uint32_t>(n) > budget || !FillRun(f, i, n))
            return; // a hint: no page is evicted for it
        i += static_cast<uint64_t>(n);
    }
}

bool PageRead(PageFile *f, uint64_t pos, uint8_t *dst, uint32_t n) {
    while (n > 0) {
        Page *p = GetPage(f, pos / PAGE_BYTES);
        if (p == nullptr)
            return false;
        uint32_t at = static_cast<uint32_t>(pos % PAGE_BYTES);
        uint32_t take = PAGE_BYTES - at < n ? PAGE_BYTES - at : n;
        memcpy(dst, p->data + at, take);
        dst += take, pos += take, n -= take;
    }
    return true;
}

bool PageWrite(PageFile *f, uint64_t pos, const uint8_t *src, uint32_t n) {
    while (n > 0) {
        Page *p = GetPage(f, pos / PAGE_BYTES);
        if (p == nullptr)
            return false;
        uint32_t at = static_cast<uint32_t>(pos % PAGE_BYTES);
        uint32_t take = PAGE_BYTES - at < n ? PAGE_BYTES - at : n;
        memcpy(p->data + at, src, take);
        if (!p->dirty) {
            p->dirty = true;
            f->dirtyPages++;
        }
        src += take, pos += take, n -= take;
        if (pos > f->size)
            f->size = pos;
    }
    return true;
}

bool PageLend(PageFile *f, uint64_t pos, const uint8_t **data, uint32_t *count) {
    Page *p = GetPage(f, pos / PAGE_BYTES);
    if (p == nullptr)
        return false;
    uint32_t at = static_cast<uint32_t>(pos % PAGE_BYTES);
    uint64_t left = f->size - pos;
    *data = p->data + at;
    *count = left < PAGE_BYTES - at ? static_cast<uint32_t>(left) : PAGE_BYTES - at;
    return true;
}

bool PageFlush(PageFile *f) {
    Page *run[kRunPages];
    int n = 0;
    for (size_t i = 0; i <= f->pages.size() && (n > 0 || f->dirtyPages > 0); i++) {
        Page *p = i < f->pages.size() ? f->pages[i] : nullptr;
        bool dirty = p != nullptr && p->dirty;
        if (n > 0 && (!dirty || n == kRunPages)) { // the run of contiguous pages ends
            if (!WriteRun(run, n))
                return false;
            n = 0;
        }
        if (dirty)
            run[n++] = p;
    }
    return true;
}

void PageTruncate(PageFile *f, uint64_t len) {
    uint64_t keep = (len + PAGE_BYTES - 1) / PAGE_BYTES;
    for (uint64_t i = keep; i < f->pages.size(); i++)
        if (f->pages[i] != nullptr)
            FreePage(f->pages[i]);
    if (keep < f->pages.size())
        f->pages.resize(keep);
    uint64_t last = len / PAGE_BYTES;
    if (last < f->pages.size() && f->pages[last] != nullptr && len % PAGE_BYTES != 0) {
        uint32_t at = static_cast<uint32_t>(len % PAGE_BYTES);
        memset(f->pages[last]->data + at, 0, PAGE_BYTES - at);
    }
    f->size = len;
}

void PageCut(PageFile *f, uint64_t len) {
    f->hostSize = len;
}

void PageDropAll(PageFile *f) {
    for (Page *p : f->pages)
        if (p != nullptr)
            FreePage(p);
    f->pages.clear();
}

uint32_t PageCount() {
    return pageCount;
}

uint32_t PageHostWrites() {
    return hostWrites;
}

void PageSetBudget(uint32_t pages) {
    budget = pages == 0 ? PAGE_BUDGET : pages;
}
