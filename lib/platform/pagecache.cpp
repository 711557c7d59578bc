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
    Page *older, *newer; // its list (clean or dirty), from least to most recently used
    bool dirty;
    uint8_t data[PAGE_BYTES];
};

namespace {

// The clean pages ([0]) and the dirty ones ([1]), each from least to most
// recently used.
struct List {
    Page *oldest = nullptr, *newest = nullptr;
};
List lists[2];
uint32_t pageCount = 0;
uint32_t budget = PAGE_BUDGET;
uint32_t maxBudget = PAGE_BUDGET_MAX;
uint32_t hostWrites = 0;
constexpr int kRunPages = 64; // pages handed to the host in one call at most

List &ListOf(const Page *p) {
    return lists[p->dirty ? 1 : 0];
}

void Unlink(Page *p) {
    List &l = ListOf(p);
    (p->older ? p->older->newer : l.oldest) = p->newer;
    (p->newer ? p->newer->older : l.newest) = p->older;
    p->older = p->newer = nullptr;
}

void LinkNewest(Page *p) {
    List &l = ListOf(p);
    p->older = l.newest;
    p->newer = nullptr;
    (l.newest ? l.newest->newer : l.oldest) = p;
    l.newest = p;
}

void Touch(Page *p) {
    if (p != ListOf(p).newest) {
        Unlink(p);
        LinkNewest(p);
    }
}

// The page joins the list of its state (as its most recently used page).
void SetDirty(Page *p, bool dirty) {
    if (p->dirty == dirty)
        return;
    Unlink(p);
    p->dirty = dirty;
    LinkNewest(p);
    if (dirty)
        p->file->dirtyPages++;
    else
        p->file->dirtyPages--;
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
        SetDirty(run[i], false);
    }
    if (off > f->hostSize)
        f->hostSize = off;
    return true;
}

// The pages the cache may hold while it serves the file: the budget, grown
// to hold a written file whole (and a page more) up to maxBudget.  A file
// only read has no dirty pages to keep: its pages come and go within the
// budget.
uint32_t Limit(const PageFile *f) {
    if (f->wfd < 0)
        return budget;
    uint64_t whole = f->size / PAGE_BYTES + 2;
    return static_cast<uint32_t>(std::clamp<uint64_t>(whole, budget, maxBudget));
}

// The least recently used clean page, or null.
Page *OldestClean() {
    return lists[0].oldest;
}

// Makes the pages of some file clean: of the least recently used dirty
// page's file, or when its write fails of the next file's, all of its
// dirty pages in offset order behind one before hook.  False when every
// file's write failed.
bool CleanSome() {
    std::vector<PageFile *> failed;
    for (Page *p = lists[1].oldest; p != nullptr;) {
        if (std::find(failed.begin(), failed.end(), p->file) != failed.end()) {
            p = p->newer;
            continue;
        }
        if (PageFlush(p->file))
            return true;
        failed.push_back(p->file);
        p = lists[1].oldest; // the failed flush may have cleaned some pages
    }
    return false;
}

// Makes room for one more page of f: the least recently used clean page
// goes; when every page is dirty, one file's dirty pages are written
// together first.  Pages whose write failed stay dirty, to be written by
// the file's next flush or reported by it (invariant 1).
void MakeRoom(const PageFile *f) {
    uint32_t limit = Limit(f);
    while (pageCount >= limit) {
        Page *p = OldestClean();
        if (p == nullptr) {
            CleanSome(); // a failed write may still have cleaned some pages
            if ((p = OldestClean()) == nullptr)
                return;
        }
        FreePage(p);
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
    MakeRoom(f);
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
        if (pageCount + static_cast<uint32_t>(n) > Limit(f) || !FillRun(f, i, n))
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
        SetDirty(p, true);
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
    maxBudget = pages == 0 ? PAGE_BUDGET_MAX : pages;
}
