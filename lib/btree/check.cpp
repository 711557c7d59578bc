// CHECK: walks a B-tree file straight from the disk and verifies its
// structure (the rules are listed in check.h).  It stops at the first
// fault and names it with the block where it was found.
#include "btree/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "btree/btree.h"
#include "btree/node.h"
#include "platform/api.h"

namespace {

struct CheckState {
    int16_t handle;
    uint32_t size;
    uint32_t firstBlock;
    uint32_t nextFree;
    int16_t unique;
    int16_t leafDepth;         // -1 until the first leaf
    std::vector<uint8_t> seen; // one byte per block
    bool haveLast;
    uint8_t lastKey[NODE_KEY_MAX];
    uint8_t lastLength;
    uint32_t lastDatum;
    BTREECHECK *res;
};

int16_t check_fault(CheckState *s, uint32_t block, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

int16_t check_fault(CheckState *s, uint32_t block, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char text[120];
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    s->res->faultBlock = block;
    snprintf(s->res->message, sizeof s->res->message, "block %lu: %s",
             static_cast<unsigned long>(block), text);
    return 0;
}

bool check_read(CheckState *s, uint32_t offset, uint8_t *buffer, uint16_t count) {
    uint32_t pos;
    uint16_t got = 0;
    if (DOSCHGFILEPTR(s->handle, static_cast<int32_t>(offset), FILE_BEGIN, &pos) != NO_ERROR)
        return false;
    return DOSREAD(s->handle, buffer, count, &got) == NO_ERROR && got == count;
}

// A child pointer: a whole block inside the file, on a block boundary,
// below the next free block, not reached before.
int16_t check_block_ok(CheckState *s, uint32_t block, uint32_t parent) {
    if (block < s->firstBlock || (block - s->firstBlock) % NODE_SIZE != 0)
        return check_fault(s, parent, "child %lu is not on a block boundary",
                           static_cast<unsigned long>(block));
    if (block >= s->nextFree)
        return check_fault(s, parent, "child %lu is not below the next free block",
                           static_cast<unsigned long>(block));
    if (static_cast<uint64_t>(block) + NODE_SIZE > s->size)
        return check_fault(s, parent, "child %lu lies outside the file",
                           static_cast<unsigned long>(block));
    uint32_t index = (block - s->firstBlock) / NODE_SIZE;
    if (s->seen[index])
        return check_fault(s, parent, "child %lu is reached twice",
                           static_cast<unsigned long>(block));
    s->seen[index] = 1;
    return 1;
}

// One entry in tree order: it must rise above the one before, which is
// prev (in the same node) or, when prev is null, the state's last key.
int16_t check_order(CheckState *s, uint32_t block, const uint8_t *key, uint8_t len, uint32_t datum,
                    const uint8_t *prev, uint8_t prevLen, uint32_t prevDatum) {
    if (prev == nullptr) {
        if (!s->haveLast)
            return 1;
        prev = s->lastKey, prevLen = s->lastLength, prevDatum = s->lastDatum;
    }
    int c = s->unique ? node_key_order(key, len, prev, prevLen)
                      : node_entry_order(key, len, datum, prev, prevLen, prevDatum);
    if (c <= 0)
        return check_fault(s, block, "key %.*s is out of order", static_cast<int>(len),
                           reinterpret_cast<const char *>(key));
    return 1;
}

// The entry becomes the state's last key (before a subtree is walked, and
// at the end of a node).
void check_keep_last(CheckState *s, const uint8_t *key, uint8_t len, uint32_t datum) {
    memcpy(s->lastKey, key, len);
    s->lastLength = len;
    s->lastDatum = datum;
    s->haveLast = true;
}

int16_t check_node(CheckState *s, uint32_t block, int16_t depth, bool isRoot);

// The entries of one node, and in an internal node the subtrees between
// them, in tree order.
int16_t check_entries(CheckState *s, uint32_t block, const uint8_t *d, int16_t depth, bool isRoot) {
    bool internal = d[0] != 0;
    int p = internal ? 5 : 1;
    if (internal && !check_node(s, get4(d + 1), static_cast<int16_t>(depth + 1), false))
        return 0;
    int entries = 0;
    // The entry before in this node (null: the state's last key is).
    const uint8_t *prev = nullptr;
    uint8_t prevLen = 0;
    uint32_t prevDatum = 0;
    while (d[p] != 0) {
        uint8_t len = d[p] & NODE_LENGTH;
        if (len == 0)
            return check_fault(s, block, "length byte 0x%02X at %d", d[p], p);
        int size = len + (internal ? 9 : 5);
        if (p + size > NODE_SIZE - 1)
            return check_fault(s, block, "entry at %d runs past 512 bytes", p);
        uint32_t datum = get4(d + p + 1 + len);
        if (!check_order(s, block, d + p + 1, len, datum, prev, prevLen, prevDatum))
            return 0;
        prev = d + p + 1, prevLen = len, prevDatum = datum;
        s->res->entries++;
        if (!(d[p] & NODE_DELETED))
            s->res->live++;
        if (internal) {
            check_keep_last(s, prev, prevLen, prevDatum);
            prev = nullptr;
            if (!check_node(s, get4(d + p + 5 + len), static_cast<int16_t>(depth + 1), false))
                return 0;
        }
        entries++;
        p += size;
    }
    if (prev != nullptr)
        check_keep_last(s, prev, prevLen, prevDatum);
    if (entries == 0 && !(isRoot && !internal))
        return check_fault(s, block, "node without entries");
    return 1;
}

int16_t check_node(CheckState *s, uint32_t block, int16_t depth, bool isRoot) {
    if (depth >= BTREE_PATH_MAX)
        return check_fault(s, block, "more than %d levels", BTREE_PATH_MAX);
    if (!isRoot && !check_block_ok(s, block, block))
        return 0;
    uint8_t d[NODE_SIZE];
    if (!check_read(s, block, d, NODE_SIZE))
        return check_fault(s, block, "cannot be read");
    s->res->nodes++;
    if (d[0] == 0) {
        if (s->leafDepth < 0)
            s->leafDepth = depth;
        else if (s->leafDepth != depth)
            return check_fault(s, block, "leaf at level %d, others at level %d", depth,
                               s->leafDepth);
    }
    if (depth + 1 > s->res->depth)
        s->res->depth = static_cast<int16_t>(depth + 1);
    return check_entries(s, block, d, depth, isRoot);
}

int16_t check_header(CheckState *s, uint32_t *root) {
    uint8_t h[BTREE_HEADER_FIXED];
    if (s->size < BTREE_HEADER_FIXED || !check_read(s, 0, h, sizeof h))
        return check_fault(s, 0, "header shorter than 12 bytes");
    s->nextFree = get4(h);
    *root = get4(h + 4);
    uint16_t unique = get2(h + 8);
    s->unique = unique != 0;
    s->firstBlock = BTREE_HEADER_FIXED + static_cast<uint32_t>(get2(h + 10));
    if (unique > 1)
        return check_fault(s, 0, "unique-keys flag %u", unique);
    if (s->nextFree < s->firstBlock + NODE_SIZE || (s->nextFree - s->firstBlock) % NODE_SIZE != 0)
        return check_fault(s, 0, "next free block %lu is not on a block boundary",
                           static_cast<unsigned long>(s->nextFree));
    if (s->nextFree > s->size)
        return check_fault(s, 0, "next free block %lu beyond the end of the file (%lu bytes)",
                           static_cast<unsigned long>(s->nextFree),
                           static_cast<unsigned long>(s->size));
    if (*root < s->firstBlock || *root >= s->nextFree || (*root - s->firstBlock) % NODE_SIZE != 0)
        return check_fault(s, 0, "root %lu is not a block below the next free block",
                           static_cast<unsigned long>(*root));
    return 1;
}

} // namespace

int16_t BtreeCheckFile(const char *name, BTREECHECK *result) {
    memset(result, 0, sizeof *result);
    CheckState s{};
    s.res = result;
    s.leafDepth = -1;
    uint16_t action;
    if (DOSOPEN(name, &s.handle, &action, 0, FILE_NORMAL, FILE_OPEN,
                OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0) != NO_ERROR) {
        snprintf(result->message, sizeof result->message, "cannot open %s", name);
        return -1;
    }
    DOSCHGFILEPTR(s.handle, 0, FILE_END, &s.size);
    // Every block is read, in no order: through cached pages, read ahead.
    DosCachePages(s.handle);
    DosReadAhead(s.handle, 0, s.size);
    uint32_t root = 0;
    int16_t ok = check_header(&s, &root);
    if (ok) {
        s.seen.assign((s.nextFree - s.firstBlock) / NODE_SIZE, 0);
        s.seen[(root - s.firstBlock) / NODE_SIZE] = 1;
        ok = check_node(&s, root, 0, true);
    }
    DOSCLOSE(s.handle);
    if (ok)
        snprintf(result->message, sizeof result->message, "ok");
    return ok;
}
