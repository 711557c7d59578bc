// BUF: the process-wide write-back cache of B-tree blocks (see buf.h for
// the buffer layout and the invariants kept here).
#include "btree/buf.h"

#include <cstdio>
#include <cstring>

#include "btree/btree.h"
#include "btree/node.h"
#include "platform/api.h"
#include "platform/qvassert.h"
#include "util/journal.h"
#include "util/memapi.h"

BUFFER *bufArray = nullptr;
int16_t bufCount = 0;
uint32_t bufUseCounter = 0;
uint32_t bufReadHits = 0, bufReadMisses = 0;
uint32_t bufWriteHits = 0, bufWriteMisses = 0;

// The most buffers one allocation (at most 65,535 bytes) can hold.
static const int16_t BUF_MAX_COUNT = static_cast<int16_t>(65535u / sizeof(BUFFER));

// The next stamp.  Stamps start at 1, so that a used buffer is never taken
// for an unused one (stamp 0); the counter is never reset.
static uint32_t buf_next_stamp() {
    if (++bufUseCounter == 0)
        bufUseCounter = 1;
    return bufUseCounter;
}

// One positioned transfer of the buffer's 512 bytes; false when the seek
// or the transfer failed (a failed seek must not move the data elsewhere).
static bool buf_transfer(BUFFER *b, bool write, uint16_t *done) {
    uint32_t pos;
    *done = 0;
    if (DOSCHGFILEPTR(b->handle, static_cast<int32_t>(b->offset), FILE_BEGIN, &pos) != NO_ERROR ||
        pos != b->offset)
        return false;
    uint16_t rc = write ? DOSWRITE(b->handle, b->data, BUF_BLOCK_SIZE, done)
                        : DOSREAD(b->handle, b->data, BUF_BLOCK_SIZE, done);
    if (rc != NO_ERROR || *done > BUF_BLOCK_SIZE) {
        *done = 0;
        return false;
    }
    return !write || *done == BUF_BLOCK_SIZE;
}

// A dirty block that could not be written: its change is lost.  The tree
// it belongs to (current, when the block is of its file, or else the open
// tree of that file) is damaged from now on, so that nothing more of it is
// changed or taken for whole; the loss is said on standard output, where
// it is seen also at the end of a run.
static void buf_lost(const BUFFER *b, BTREE *current) {
    BTREE *owner =
        current != nullptr && current->handle == b->handle ? current : btree_of_handle(b->handle);
    if (owner != nullptr)
        DamageMark(&owner->damaged, owner->why, "the block at byte %lu could not be written",
                   static_cast<unsigned long>(b->offset));
    printf("\nUnable to write the index block at byte %lu\n",
           static_cast<unsigned long>(b->offset));
    fflush(stdout);
}

// Writes the buffer's 512 bytes to its own file at its own offset, trying
// a second time when the first write fails; a block that could not be
// written is lost (buf_lost).  current: the tree of the call, or null.
static void buf_write_back(BUFFER *b, BTREE *current) {
    uint16_t written;
    // The block's original goes to the run's journal first (when a run is
    // recorded); without it, the block is not overwritten.
    bool ok = JournalBeforeWrite(b->handle, b->offset, BUF_BLOCK_SIZE) == 0 &&
              (buf_transfer(b, true, &written) || buf_transfer(b, true, &written));
    b->dirty = 0;
    if (!ok)
        buf_lost(b, current);
}

void buf_init(int16_t n) {
    buf_free(); // a cache already there is flushed first
    if (n < 1)
        n = 1;
    if (n > BUF_MAX_COUNT)
        n = BUF_MAX_COUNT;
    bufArray =
        static_cast<BUFFER *>(MemMallocExit(static_cast<uint16_t>(n * sizeof(BUFFER)), "buf_init"));
    memset(bufArray, 0, static_cast<size_t>(n) * sizeof(BUFFER));
    bufCount = n;
}

void buf_flush() {
    // The originals of all dirty blocks are saved before the first of them
    // is written; the platform makes them durable, once, before any of the
    // index's bytes reach the disk.
    for (int16_t i = 0; i < bufCount; i++)
        if (bufArray[i].dirty)
            JournalBlock(bufArray[i].handle, bufArray[i].offset, BUF_BLOCK_SIZE);
    for (int16_t i = 0; i < bufCount; i++)
        if (bufArray[i].dirty)
            buf_write_back(&bufArray[i], nullptr);
}

void buf_free() {
    if (bufArray == nullptr)
        return;
    buf_flush();
    MemFree(bufArray);
    bufArray = nullptr;
    bufCount = 0;
}

// Invariants 1 and 2 of the buffer just found or assigned: no other used
// buffer holds its block, and its stamp is the newest.
[[maybe_unused]] static bool buf_held_once(int16_t index) {
    const BUFFER &b = bufArray[index];
    if (b.stamp == 0 || b.stamp != bufUseCounter)
        return false;
    for (int16_t i = 0; i < bufCount; i++)
        if (i != index && bufArray[i].stamp != 0 && bufArray[i].handle == b.handle &&
            bufArray[i].offset == b.offset)
            return false;
    return true;
}

// The least recently used buffer: the smallest stamp, the lowest index
// among equal stamps (unused buffers, stamp 0, come first).
static int16_t buf_victim() {
    int16_t victim = 0;
    uint32_t least = bufArray[0].stamp;
    for (int16_t i = 1; i < bufCount; i++) {
        uint32_t s = bufArray[i].stamp;
        bool older = s < least;
        least = older ? s : least;
        victim = older ? i : victim;
    }
    return victim;
}

int16_t buf_find(BTREE *tree, int16_t *index) {
    if (bufArray == nullptr)
        buf_init(BUF_DEFAULT_COUNT);
    uint32_t offset = tree->path[tree->level];
    int16_t handle = tree->handle;
    for (int16_t i = 0; i < bufCount; i++) {
        BUFFER *b = &bufArray[i];
        if (b->offset == offset && b->handle == handle && b->stamp != 0) {
            b->stamp = buf_next_stamp();
            *index = i;
            QV_ASSERT(buf_held_once(i));
            return 1;
        }
    }
    int16_t victim = buf_victim();
    BUFFER *v = &bufArray[victim];
    if (v->dirty)
        buf_write_back(v, tree);
    v->handle = handle;
    v->offset = offset;
    v->stamp = buf_next_stamp();
    *index = victim;
    QV_ASSERT(buf_held_once(victim));
    return 0;
}

uint8_t *buf_input(BTREE *tree) {
    int16_t i;
    if (buf_find(tree, &i)) {
        bufReadHits++;
        return bufArray[i].data;
    }
    BUFFER *b = &bufArray[i];
    uint16_t got = 0;
    bool read = buf_transfer(b, false, &got) || buf_transfer(b, false, &got);
    // Whatever the file did not give (past its end, or a failed read) reads
    // as zeros, never as the buffer's previous block; the room behind the
    // block is cleared too, so a damaged node ends there.
    memset(b->data + got, 0, BUF_DATA_SIZE - got);
    b->dirty = 0;
    bufReadMisses++;
    if (!read) {
        // A block that cannot be read (twice) is not the block: the buffer
        // holds nothing, and the tree is damaged from now on, so that its
        // zeros are never taken for a node and written back.
        DamageMark(&tree->damaged, tree->why, "the block at byte %lu cannot be read",
                   static_cast<unsigned long>(b->offset));
        b->handle = 0;
        b->offset = 0;
        b->stamp = 0;
    }
    return b->data;
}

void buf_output(BTREE *tree) {
    if (tree->damaged || tree->node.data == nullptr)
        return; // nothing of a damaged tree is written
    int16_t i;
    if (tree->readOnly) {
        // Nothing of a tree opened for reading is written: a change made in
        // its buffer is dropped with the buffer and the node read again
        // from the file (invariant 3), with no current entry.
        buf_find(tree, &i);
        bufArray[i] = BUFFER{};
        node_load_ncb(&tree->node, buf_input(tree));
        return;
    }
    if (buf_find(tree, &i))
        bufWriteHits++;
    else
        bufWriteMisses++;
    BUFFER *b = &bufArray[i];
    b->dirty = 1;
    if (tree->node.data != b->data)
        memmove(b->data, tree->node.data, BUF_BLOCK_SIZE);
}

void buf_purge() {
    if (bufArray != nullptr)
        buf_flush();
    bufReadHits = bufReadMisses = 0;
    bufWriteHits = bufWriteMisses = 0;
}

void buf_cache_stat() {
    printf("BUF CACHE STATISTICS\n");
    printf(" read  hits=%lu misses=%lu\n", static_cast<unsigned long>(bufReadHits),
           static_cast<unsigned long>(bufReadMisses));
    printf(" write hits=%lu misses=%lu\n", static_cast<unsigned long>(bufWriteHits),
           static_cast<unsigned long>(bufWriteMisses));
}
