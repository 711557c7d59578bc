// PAGECACHE: a bounded cache of 4,096-byte pages of host files, shared by
// every file that asks for it (the files of B-trees: small reads and
// writes all over the file).  Only the file calls (dosfile.cpp) use it.
// While a file's pages are cached, its reads and writes are memory copies;
// the host sees the written bytes when the file's pages are flushed
// (PageFlush: dirty pages in offset order, contiguous ones in one call) or
// when the cache must make room: the least recently used clean page goes;
// when every page is dirty, all dirty pages of one file (the least
// recently used page's) are written first, in offset order, so that what
// the file waits for is made durable once for all of them, never per page.
// The budget grows with a large file being written, to hold it whole up to
// PAGE_BUDGET_MAX, and comes back when its pages are dropped at its close.
//
// Page (one per cached page; pages of all files share one budget):
//
//   Field   Meaning
//   file    the file it belongs to
//   index   page number: it holds the file's bytes [index * PAGE_BYTES,
//           (index + 1) * PAGE_BYTES)
//   dirty   it holds bytes the host has not seen
//   data    the bytes; those past the file's size are zero
//
// Invariants:
//   1. A page is in its file's pages under its index, and in one of two
//      lists, of the clean and of the dirty pages, each from least to most
//      recently used; pageCount is their
//      number and stays within the budget (PAGE_BUDGET, grown for the
//      file being served up to PAGE_BUDGET_MAX) except while every page
//      over it is dirty with a write that failed (those are kept, not
//      lost).
//   2. A clean page's bytes below the file's size equal the host's; a
//      dirty page's bytes are the file's as every handle sees them.
//   3. The host's length is at most the file's size, and PageFlush makes
//      them equal.
//   4. Before any byte of a file reaches the host, its before hook (when
//      set) has run and succeeded; when it fails nothing is written.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t PAGE_BYTES = 4096;
constexpr uint32_t PAGE_BUDGET = 512;      // pages of all files together (2 MiB)
constexpr uint32_t PAGE_BUDGET_MAX = 4096; // grown for a large file (16 MiB)

struct Page;
struct PageFile;

// Run before the first byte of a flush or an eviction reaches the host;
// false stops the write (invariant 4).
using PageBeforeHook = bool (*)(PageFile *file);

struct PageFile {
    int rfd = -1;              // host descriptor for reading (or -1)
    int wfd = -1;              // host descriptor for writing (or -1)
    uint64_t size = 0;         // the file's length as every handle sees it
    uint64_t hostSize = 0;     // the host's length (invariant 3)
    std::vector<Page *> pages; // by page number: the cached page, or null
    Page *last = nullptr;      // the page used last (or null), looked at first
    uint32_t dirtyPages = 0;
    PageBeforeHook before = nullptr;
    // Tells, changing nothing, whether the file's bytes may reach the host
    // now; checked after before in the builds that check invariants.
    PageBeforeHook inOrder = nullptr;
    void *owner = nullptr; // the caller's record of the file
};

// Reads n bytes at pos (pos + n within size) into dst; false on a host
// read error.
bool PageRead(PageFile *f, uint64_t pos, uint8_t *dst, uint32_t n);
// Writes n bytes at pos, growing size when they end past it; false when a
// page could not be read first.
bool PageWrite(PageFile *f, uint64_t pos, const uint8_t *src, uint32_t n);
// The cached bytes from pos (below size) to the end of its page or of the
// file: *data and *count; false on a host read error.  Valid until the
// next call of this module.
bool PageLend(PageFile *f, uint64_t pos, const uint8_t **data, uint32_t *count);
// The bytes [pos, pos + len) will be read: the pages of it not cached are
// read now, runs of them with one host call each, while the budget has
// room for them (no page is evicted for it; a failed read is left to the
// reads that follow).
void PagePrefetch(PageFile *f, uint64_t pos, uint64_t len);
// Hands every dirty page to the host, in offset order; false when a write
// failed (the pages not written stay dirty).
bool PageFlush(PageFile *f);
// Sets size to len: pages past it are dropped, the tail of the last one
// zeroed.  The caller cuts the host file (and calls PageCut).
void PageTruncate(PageFile *f, uint64_t len);
// The host file was cut to len by the caller.
void PageCut(PageFile *f, uint64_t len);
// Forgets every page of the file, written or not.
void PageDropAll(PageFile *f);
// Tests: the pages cached now (of all files), the calls that handed
// pages to the host so far, and a fixed budget that does not grow (0:
// PAGE_BUDGET again, growing up to PAGE_BUDGET_MAX).
uint32_t PageCount();
uint32_t PageHostWrites();
void PageSetBudget(uint32_t pages);
