// BTREE: creating, opening and closing B-tree files, and searching,
// inserting, deleting and walking their entries (see btree.h for the file
// layout, the handle and its invariants).
//
// Open trees are kept on a list so that any exit of the program (exit()
// with any status, ErrAbend and the exiting allocators included) writes
// the cache's dirty blocks and then the changed headers: a file is never
// left with a header that does not match its blocks.
#include "btree/btree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "btree/buf.h"
#include "platform/api.h"
#include "platform/qvassert.h"
#include "screen/err.h"
#include "util/journal.h"
#include "util/memapi.h"

static BTREE *openTrees = nullptr;
static bool exitHandlerSet = false;

// ---------------------------------------------------------------- header and exit handling

// Writes the next-free and root fields; false when they could not be
// written (or their originals could not be saved in the run's journal).
static bool btree_write_header(BTREE *tree) {
    uint8_t h[8];
    uint32_t pos;
    uint16_t written;
    put4(h, tree->nextFree);
    put4(h + 4, tree->path[0]);
    if (JournalBeforeWrite(tree->handle, 0, sizeof h) != 0)
        return false;
    // Tried twice; never written anywhere but at the start of the file.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (DOSCHGFILEPTR(tree->handle, 0, FILE_BEGIN, &pos) == NO_ERROR && pos == 0 &&
            DOSWRITE(tree->handle, h, sizeof h, &written) == NO_ERROR && written == sizeof h)
            return true;
    }
    return false;
}

// Blocks first, then the headers that point at them.
static void btree_at_exit() {
    // A run the journal records is put back, not completed, at an exit
    // before its end: nothing of it is written now.
    if (!JournalIdle())
        return;
    if (bufArray != nullptr)
        buf_flush();
    for (BTREE *t = openTrees; t != nullptr; t = t->nextOpen) {
        if (t->readOnly)
            continue;
        if (t->hdrChanged)
            btree_write_header(t);
        t->hdrChanged = 0;
        DOSBUFRESET(t->handle);
    }
}

BTREE *btree_of_handle(int16_t handle) {
    for (BTREE *t = openTrees; t != nullptr; t = t->nextOpen)
        if (t->handle == handle)
            return t;
    return nullptr;
}

static void btree_unlink(BTREE *tree) {
    for (BTREE **p = &openTrees; *p != nullptr; p = &(*p)->nextOpen) {
        if (*p == tree) {
            *p = tree->nextOpen;
            return;
        }
    }
}

int16_t BtreeCreate(const char *name, const char *header, uint16_t length, int16_t unique) {
    int16_t h;
    uint16_t action, written;
    if (DOSOPEN(name, &h, &action, 1024, FILE_NORMAL, FILE_TRUNCATE | FILE_CREATE,
                OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, 0) != NO_ERROR)
        return -1;
    uint8_t fixed[BTREE_HEADER_FIXED];
    put4(fixed, BTREE_HEADER_FIXED + length + NODE_SIZE);
    put4(fixed + 4, BTREE_HEADER_FIXED + length);
    put2(fixed + 8, static_cast<uint16_t>(unique));
    put2(fixed + 10, length);
    uint8_t leaf[NODE_SIZE] = {}; // an empty leaf: 0, 0
    DOSWRITE(h, fixed, sizeof fixed, &written);
    if (length > 0)
        DOSWRITE(h, header, length, &written);
    DOSWRITE(h, leaf, sizeof leaf, &written);
    DOSCLOSE(h);
    return 0;
}

// A header describes its file when the root and the next free block lie
// on block boundaries, the root below the next free block, and both inside
// the file; one that does not marks the tree damaged with what is wrong.
static void btree_check_header(BTREE *t, uint32_t size) {
    uint32_t first = t->firstBlock, root = t->path[0];
    unsigned long next = t->nextFree;
    if (t->nextFree < first + NODE_SIZE || (t->nextFree - first) % NODE_SIZE != 0)
        DamageMark(&t->damaged, t->why, "next free block %lu is not on a block boundary", next);
    else if (root < first || root >= t->nextFree || (root - first) % NODE_SIZE != 0)
        DamageMark(&t->damaged, t->why, "root %lu is not a block below the next free block",
                   static_cast<unsigned long>(root));
    else if (t->nextFree > size)
        DamageMark(&t->damaged, t->why, "next free block %lu is past the end of the file", next);
}

// Reads the header into the new handle; a header that cannot be read or
// that does not describe the file marks the tree damaged.
static void btree_read_header(BTREE *t, char *header, uint16_t *length) {
    uint8_t h[BTREE_HEADER_FIXED] = {};
    uint32_t size = 0, pos = 1;
    uint16_t got = 0;
    // Tried twice: a read that fails once must not make a sound file damaged.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (DOSCHGFILEPTR(t->handle, 0, FILE_END, &size) == NO_ERROR &&
            DOSCHGFILEPTR(t->handle, 0, FILE_BEGIN, &pos) == NO_ERROR && pos == 0 &&
            DOSREAD(t->handle, h, sizeof h, &got) == NO_ERROR && got == sizeof h)
            break;
        got = 0;
    }
    if (got != sizeof h) {
        DamageMark(&t->damaged, t->why, "the header cannot be read");
        if (length != nullptr)
            *length = 0;
        return;
    }
    t->nextFree = get4(h);
    t->path[0] = get4(h + 4);
    t->unique = get2(h + 8) != 0 ? 1 : 0;
    uint16_t l = get2(h + 10);
    t->firstBlock = BTREE_HEADER_FIXED + static_cast<uint32_t>(l);
    if (header != nullptr) {
        if (length != nullptr)
            *length = l;
        if (l > 0)
            DOSREAD(t->handle, header, l, &got);
    }
    btree_check_header(t, size);
}

// Opens the file with the access (OPEN_ACCESS_READWRITE or _READONLY).
static int16_t btree_open(BTREE **tree, const char *name, char *header, uint16_t *length,
                          uint16_t access) {
    int16_t h;
    uint16_t action;
    if (DOSOPEN(name, &h, &action, 0, FILE_NORMAL, FILE_OPEN, access | OPEN_SHARE_DENYNONE, 0) !=
        NO_ERROR)
        return 9;
    // Blocks are read and written all over the file: the platform keeps
    // its pages in memory until the close (or the cache makes room).
    DosCachePages(h);
    BTREE *t = static_cast<BTREE *>(MemMalloc(sizeof(BTREE)));
    if (t == nullptr) {
        DOSCLOSE(h);
        return 8;
    }
    memset(t, 0, sizeof *t);
    t->handle = h;
    t->readOnly = access == OPEN_ACCESS_READONLY ? 1 : 0;
    btree_read_header(t, header, length);
    t->level = 0;
    t->hdrChanged = 0;
    t->nextOpen = openTrees;
    openTrees = t;
    if (!exitHandlerSet) {
        std::atexit(btree_at_exit);
        exitHandlerSet = true;
    }
    *tree = t;
    return 1;
}

int16_t BtreeOpen(BTREE **tree, const char *name, char *header, uint16_t *length) {
    return btree_open(tree, name, header, length, OPEN_ACCESS_READWRITE);
}

int16_t BtreeOpenReadOnly(BTREE **tree, const char *name, char *header, uint16_t *length) {
    return btree_open(tree, name, header, length, OPEN_ACCESS_READONLY);
}

int16_t BtreeClose(BTREE *tree) {
    if (tree == nullptr)
        return 0;
    buf_free();
    bool whole = !tree->damaged;
    if (tree->hdrChanged && !btree_write_header(tree))
        whole = false;
    JournalUnwatch(tree->handle);
    if (DOSCLOSE(tree->handle) != NO_ERROR)
        whole = false;
    btree_unlink(tree);
    MemFree(tree->checked);
    MemFree(tree);
    return whole ? 0 : -1;
}

// ---------------------------------------------------------------- the descent

static void btree_no_entry(BTREE *t) {
    t->node.key = nullptr;
    t->node.keyLength = 0;
    t->node.deleted = 0;
}

// A child pointer may be followed when it names a block of the file below
// the next free block that is not already on the path (no cycles): null,
// or what is wrong with it.
static const char *btree_pointer_fault(const BTREE *t, uint32_t child) {
    if (child < t->firstBlock || child >= t->nextFree)
        return "is not below the next free block";
    if ((child - t->firstBlock) % NODE_SIZE != 0)
        return "is not on a block boundary";
    return nullptr;
}

static const char *btree_child_fault(const BTREE *t, uint32_t child) {
    if (const char *fault = btree_pointer_fault(t, child))
        return fault;
    for (int16_t i = 0; i <= t->level; i++)
        if (t->path[i] == child)
            return "points back up the path";
    return nullptr;
}

// ---------------------------------------------------------------- blocks checked as they are read

// The order of two entries by the tree's key order.
static int btree_order(const BTREE *t, const uint8_t *a, int alen, uint32_t ad, const uint8_t *b,
                       int blen, uint32_t bd) {
    return t->unique ? node_key_order(a, alen, b, blen)
                     : node_entry_order(a, alen, ad, b, blen, bd);
}

// An entry of a node: its key, length and datum at position p.
struct BTREEENTRY {
    const uint8_t *key = nullptr; // null: none
    int length = 0;
    uint32_t datum = 0;
};

static BTREEENTRY btree_entry_at(const uint8_t *d, int p) {
    int len = d[p] & NODE_LENGTH;
    return BTREEENTRY{d + p + 1, len, get4(d + p + 1 + len)};
}

// The entries of the parent on either side of the child pointer to child:
// the subtree's keys lie strictly between them.  False when the parent
// holds no such pointer.
static bool btree_bounds(const uint8_t *parent, uint32_t child, BTREEENTRY *low, BTREEENTRY *high) {
    if (get4(parent + 1) == child) {
        *high = parent[5] != 0 ? btree_entry_at(parent, 5) : BTREEENTRY{};
        return true;
    }
    for (int p = 5; parent[p] != 0; p += (parent[p] & NODE_LENGTH) + 9) {
        int len = parent[p] & NODE_LENGTH;
        if (get4(parent + p + 5 + len) != child)
            continue;
        *low = btree_entry_at(parent, p);
        int q = p + len + 9;
        *high = parent[q] != 0 ? btree_entry_at(parent, q) : BTREEENTRY{};
        return true;
    }
    return false;
}

// The first and last entry of a node already checked by node_fault.
static void btree_edges(const uint8_t *d, BTREEENTRY *first, BTREEENTRY *last) {
    int step = d[0] != 0 ? 9 : 5;
    for (int p = d[0] != 0 ? 5 : 1; d[p] != 0; p += (d[p] & NODE_LENGTH) + step) {
        *last = btree_entry_at(d, p);
        if (first->key == nullptr)
            *first = *last;
    }
}

// The keys of the current node (just read, at level > 0) lie within the
// bounds its parent gives it: null, or what is wrong.  The parent is the
// block read last before this one, so it is still cached (its read
// evicts nothing); with a cache of one buffer the bounds are not checked.
static const char *btree_bounds_fault(BTREE *t, const uint8_t *d) {
    if (t->level == 0 || bufCount < 2)
        return nullptr;
    BTREEENTRY first, last, low, high;
    btree_edges(d, &first, &last);
    if (first.key == nullptr)
        return nullptr;
    t->level--;
    const uint8_t *parent = buf_input(t);
    bool found = btree_bounds(parent, t->path[t->level + 1], &low, &high);
    t->level++;
    if (!found)
        return nullptr; // the pointer's block is reached another way (checked there)
    if (low.key != nullptr &&
        btree_order(t, first.key, first.length, first.datum, low.key, low.length, low.datum) <= 0)
        return "a key below the bounds its parent gives";
    if (high.key != nullptr &&
        btree_order(t, last.key, last.length, last.datum, high.key, high.length, high.datum) >= 0)
        return "a key above the bounds its parent gives";
    return nullptr;
}

// The child pointers of an internal node: blocks of the file below the
// next free block.  Null, or what is wrong; *at the pointer's position.
static const char *btree_children_fault(const BTREE *t, const uint8_t *d, int *at) {
    if (d[0] == 0)
        return nullptr;
    for (int p = 1;;) { // p: a child pointer; the entry after it is at p + 4
        *at = p;
        if (const char *fault = btree_pointer_fault(t, get4(d + p)))
            return fault;
        int e = p + 4;
        if (d[e] == 0)
            return nullptr;
        p = e + 5 + (d[e] & NODE_LENGTH);
    }
}

// Checks a block just read from the file (not one the cache held): its
// counts, its key order, its child pointers and its bounds; a block that
// fails marks the tree damaged with what is wrong and where.
static void btree_check_block(BTREE *t, const uint8_t *d) {
    int at = 0;
    const char *what = "";
    const char *fault = node_fault(d, t->unique, &at);
    if (fault == nullptr && (fault = btree_children_fault(t, d, &at)) != nullptr)
        what = "a child pointer ";
    if (fault == nullptr && (fault = btree_bounds_fault(t, d)) != nullptr)
        at = 0;
    if (fault != nullptr)
        DamageMark(&t->damaged, t->why, "%s%s at byte %d of the block at byte %lu", what, fault, at,
                   static_cast<unsigned long>(t->path[t->level]));
}

// Whether block k was checked before; mark sets its bit (the bitmap grows
// as far as one allocation goes; blocks past it are checked every time).
static bool btree_checked(BTREE *t, uint32_t k, bool mark) {
    uint32_t byte = k / 8;
    if (byte < t->checkedSize) {
        uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
        if (mark)
            t->checked[byte] |= bit;
        return (t->checked[byte] & bit) != 0;
    }
    if (!mark || byte >= 65535u)
        return false;
    uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(65535u, (byte + 1) * 2));
    uint8_t *grown = static_cast<uint8_t *>(MemRealloc(t->checked, size));
    if (grown == nullptr)
        return false;
    memset(grown + t->checkedSize, 0, size - t->checkedSize);
    t->checked = grown;
    t->checkedSize = size;
    return btree_checked(t, k, true);
}

// The current level's block, checked the first time it comes from the
// file (a block read again holds what was checked, or what this handle
// wrote, which keeps every block sound).
static uint8_t *btree_read(BTREE *t) {
    uint32_t misses = bufReadMisses;
    uint8_t *d = buf_input(t);
    if (bufReadMisses == misses || t->damaged)
        return d;
    uint32_t k = (t->path[t->level] - t->firstBlock) / NODE_SIZE;
    if (btree_checked(t, k, false))
        return d;
    btree_check_block(t, d);
    if (!t->damaged)
        btree_checked(t, k, true);
    return d;
}

// Descends into child: it becomes the current node, with no current entry.
// 0 (no current entry, and the tree marked damaged) when the child pointer
// cannot be followed.
static int16_t btree_descend(BTREE *t, uint32_t child) {
    if (const char *fault = btree_child_fault(t, child)) {
        btree_no_entry(t);
        DamageMark(&t->damaged, t->why, "child pointer %lu in the block at byte %lu %s",
                   static_cast<unsigned long>(child), static_cast<unsigned long>(t->path[t->level]),
                   fault);
        return 0;
    }
    if (t->level + 1 >= BTREE_PATH_MAX)
        ErrAbend("btree.search levels excceded");
    t->level++;
    t->path[t->level] = child;
    node_load_ncb(&t->node, btree_read(t));
    if (t->damaged) {
        btree_no_entry(t);
        return 0;
    }
    return 1;
}

// Reads the current block again (its buffer may have been reused) and
// keeps the current entry at its place.
static void btree_reload(BTREE *t) {
    node_reload(&t->node, btree_read(t));
}

// The climb after a descent: back up towards the root, searching each node
// again, until an equal entry is current (stopAtEqual) or, in prefix mode,
// any entry is.
static int16_t btree_climb(BTREE *t, const uint8_t *key, int16_t length, int16_t unique,
                           uint32_t datum, bool stopAtEqual) {
    int16_t r = NODE_AT_END;
    while (t->level > 0) {
        t->level--;
        node_load_ncb(&t->node, btree_read(t));
        r = node_search(&t->node, length, key, unique, datum);
        if (r == NODE_EQUAL || (!stopAtEqual && t->node.key != nullptr))
            break;
    }
    return r;
}

// Where a search of the key starts: the level below the deepest one whose
// bound in the finger lies above the key (the path down to it restored),
// or the root (0).  The key must not come before the finger's key: every
// entry the last search passed at those levels then lies below it too.
static int16_t btree_finger_start(BTREE *t, const uint8_t *key, int16_t length) {
    const BTREEFINGER &f = t->finger;
    if (f.depth < 2 || node_key_order(key, length, f.key, f.keyLength) < 0)
        return 0;
    for (int16_t level = static_cast<int16_t>(f.depth - 2); level >= 0; level--) {
        if (f.boundLength[level] == 0 ||
            node_key_order(key, length, f.bound[level], f.boundLength[level]) < 0) {
            memcpy(t->path, f.path, sizeof(uint32_t) * static_cast<size_t>(level + 2));
            return static_cast<int16_t>(level + 1);
        }
    }
    return 0;
}

// Notes the bound of the child the search takes at the current (internal)
// level: the key of the entry it stopped at, or the bound above.
static void btree_finger_bound(BTREE *t) {
    BTREEFINGER &f = t->finger;
    int16_t l = t->level;
    if (t->node.key != nullptr) {
        f.boundLength[l] = t->node.keyLength;
        memcpy(f.bound[l], t->node.key, t->node.keyLength);
    } else if (l > 0) {
        f.boundLength[l] = f.boundLength[l - 1];
        memcpy(f.bound[l], f.bound[l - 1], f.boundLength[l - 1]);
    } else {
        f.boundLength[l] = 0;
    }
}

// 1 an equal entry is current, 0 not found (the cursor at the insertion
// point), -1 the tree is damaged on the way (no entry current).  A search
// of a tree opened for reading only (unique 1) starts where the finger
// lets it and leaves its way down in the finger.
int16_t btree_locate(BTREE *tree, const char *key, int16_t length, int16_t unique, uint32_t *datum,
                     int16_t mode) {
    BTREE *t = tree;
    const uint8_t *k = reinterpret_cast<const uint8_t *>(key);
    bool finger = t->readOnly && unique == 1;
    t->level = finger ? btree_finger_start(t, k, length) : 0;
    t->finger.depth = 0;
    if (t->damaged) {
        btree_no_entry(t);
        return -1;
    }
    bool equalAbove = false;
    node_load_ncb(&t->node, btree_read(t));
    if (t->damaged) {
        btree_no_entry(t);
        return -1;
    }
    int16_t r;
    for (;;) {
        r = node_search(&t->node, length, k, unique, *datum);
        if (!node_notbot(&t->node))
            break;
        if (r == NODE_EQUAL)
            equalAbove = true;
        if (finger)
            btree_finger_bound(t);
        if (!btree_descend(t, t->node.child))
            return -1;
    }
    if (finger) {
        BTREEFINGER &f = t->finger;
        f.depth = static_cast<int16_t>(t->level + 1);
        memcpy(f.path, t->path, sizeof(uint32_t) * static_cast<size_t>(f.depth));
        f.keyLength = static_cast<uint8_t>(length);
        memcpy(f.key, k, static_cast<size_t>(length));
    }
    if (equalAbove && r != NODE_EQUAL)
        r = btree_climb(t, k, length, unique, *datum, true);
    else if (mode == BTREE_PREFIX && t->node.key == nullptr)
        r = btree_climb(t, k, length, unique, *datum, false);
    *datum = t->node.datum;
    return r == NODE_EQUAL ? 1 : 0;
}

// ---------------------------------------------------------------- searching

static bool btree_key_valid(int16_t length) {
    return length >= 1 && length <= NODE_KEY_MAX;
}

int16_t BtreeSearch(BTREE *tree, const char *key, int16_t length, int16_t mode, uint32_t *datum) {
    uint32_t d = 0;
    int16_t found = 0;
    if (length >= 0 && length <= NODE_KEY_MAX &&
        btree_locate(tree, key, length, 1, &d, mode) >= 0) {
        NCB *n = &tree->node;
        if (n->key != nullptr && n->deleted) {
            char scratch[NODE_KEY_MAX];
            int16_t l;
            BtreeNext(tree, scratch, &l, &d);
        }
        if (n->key != nullptr && (mode != BTREE_EXACT || n->keyLength == length))
            found = node_part_key_compare(n, reinterpret_cast<const uint8_t *>(key), length) == 0
                        ? 1
                        : 0;
    }
    *datum = d;
    return found;
}

static bool btree_same_key(const char *a, int16_t alen, const char *b, int16_t blen) {
    return alen == blen && node_key_order(reinterpret_cast<const uint8_t *>(a), alen,
                                          reinterpret_cast<const uint8_t *>(b), blen) == 0;
}

int16_t XBtreeSearch(BTREE *tree, const char *key, int16_t length, int16_t mode, uint32_t *datum) {
    int16_t r = BtreeSearch(tree, key, length, mode, datum);
    if (r != 1)
        return r;
    char k[NODE_KEY_MAX];
    int16_t l;
    uint32_t d;
    while (BtreePrev(tree, k, &l, &d) == 1 && btree_same_key(k, l, key, length)) {
    }
    BtreeNext(tree, k, &l, datum);
    return 1;
}

// ---------------------------------------------------------------- inserting and deleting

// Hands the changed current node to the cache: it is whole and in key
// order after every change (checked in the builds that check invariants).
static void btree_output(BTREE *t) {
    [[maybe_unused]] int at = 0;
    QV_ASSERT(node_fault(t->node.data, t->unique, &at) == nullptr);
    buf_output(t);
}

// Before an insertion changes anything: the leaf must be a sound node, and
// when the new entry will make it split, so must every node above it, so
// that a damaged node can stop the insertion only before it has begun.
static bool btree_path_sound(BTREE *t, int16_t length) {
    int16_t lth = node_lth(&t->node);
    if (lth > NODE_SIZE)
        return false;
    if (lth + length + 5 <= NODE_SIZE)
        return true;
    int16_t leaf = t->level;
    bool sound = true;
    for (int16_t i = 0; i < leaf && sound; i++) {
        t->level = i;
        NCB n;
        node_load_ncb(&n, btree_read(t));
        sound = node_lth(&n) <= NODE_SIZE;
    }
    t->level = leaf;
    btree_reload(t);
    return sound;
}

// Takes the next free block for the current level's node.
static uint32_t btree_allocate(BTREE *t) {
    uint32_t block = t->nextFree;
    t->nextFree += NODE_SIZE;
    t->hdrChanged = 1;
    return block;
}

// Splits the current node while it uses more than 512 bytes, carrying each
// middle entry up; a split root gets a new root above it.
static int16_t btree_split_up(BTREE *t) {
    while (node_lth(&t->node) > NODE_SIZE) {
        uint8_t work[NODE_WORK_SIZE];
        uint8_t mkey[NODE_KEY_MAX];
        uint8_t mlen;
        uint32_t mdatum;
        int16_t mdeleted;
        NCB right;
        t->hdrChanged = 1;
        node_split_node(&t->node, &right, work, mkey, &mlen, &mdatum, &mdeleted);
        btree_output(t); // the left half, in place
        uint32_t leftChild = t->path[t->level];
        t->node = right;
        uint32_t rightChild = btree_allocate(t);
        t->path[t->level] = rightChild;
        btree_output(t); // the right half, a new block
        if (t->level == 0) {
            node_build_mid_level_node(&t->node, work, leftChild, mkey, mlen, mdatum, rightChild);
            if (mdeleted)
                node_delete_entryl(&t->node);
            t->path[0] = btree_allocate(t);
            btree_output(t); // the new root, after the right half
            btree_reload(t);
            return 1;
        }
        t->level--;
        node_load_ncb(&t->node, btree_read(t));
        node_search(&t->node, mlen, mkey, t->unique, mdatum);
        node_add_entry(&t->node, mlen, mkey, mdatum, rightChild);
        if (mdeleted)
            node_delete_entryl(&t->node);
    }
    btree_output(t);
    return 1;
}

int16_t BtreeInsert(BTREE *tree, const char *key, int16_t length, uint32_t datum) {
    if (tree->readOnly || !btree_key_valid(length))
        return 0;
    uint32_t d = datum;
    int16_t r = btree_locate(tree, key, length, tree->unique, &d, BTREE_EXACT);
    if (r < 0)
        return 0;
    if (r == 1) {
        if (!tree->node.deleted)
            return 0;
        node_undelete_entryl(&tree->node, datum);
        btree_output(tree);
        return 1;
    }
    if (node_notbot(&tree->node) || !btree_path_sound(tree, length))
        return 0;
    node_add_entry(&tree->node, static_cast<uint8_t>(length),
                   reinterpret_cast<const uint8_t *>(key), datum, 0);
    return btree_split_up(tree);
}

int16_t BtreeDelete(BTREE *tree, const char *key, int16_t length, uint32_t datum) {
    if (key == nullptr || key[0] == '\0')
        return 1;
    if (tree->readOnly || !btree_key_valid(length))
        return 0;
    uint32_t d = datum;
    if (btree_locate(tree, key, length, 0, &d, BTREE_EXACT) != 1)
        return 0;
    return BtreeDeleteCurrent(tree);
}

int16_t BtreeDeleteCurrent(BTREE *tree) {
    if (tree->damaged || tree->readOnly || tree->node.key == nullptr)
        return 0;
    node_delete_entryl(&tree->node);
    btree_output(tree);
    return 1;
}

int16_t BtreeCurrentKey(const BTREE *tree, char *key, int16_t *length) {
    *length = 0;
    if (tree->node.key == nullptr)
        return 0;
    *length = tree->node.keyLength;
    memcpy(key, tree->node.key, tree->node.keyLength);
    return 1;
}

void BtreeRewind(BTREE *tree) {
    btree_no_entry(tree);
}

void BtreeDropCache() {
    buf_free();
}

int16_t BtreeSave(BTREE *tree) {
    if (bufArray != nullptr)
        buf_flush();
    if (tree->hdrChanged) {
        if (!btree_write_header(tree))
            return -1;
        tree->hdrChanged = 0;
    }
    return 0;
}

// ---------------------------------------------------------------- walking

static int16_t btree_walk_end(BTREE *t, int16_t *length, uint32_t *datum) {
    btree_no_entry(t);
    *length = 0;
    *datum = 0;
    return 0;
}

static int16_t btree_deliver(BTREE *t, char *key, int16_t *length, uint32_t *datum) {
    memcpy(key, t->node.key, t->node.keyLength);
    *length = t->node.keyLength;
    *datum = t->node.datum;
    return 1;
}

// The entry just delivered, kept while the cursor moves on.
struct BTREEMARK {
    uint8_t key[NODE_KEY_MAX];
    uint8_t length;
    uint32_t datum;
};

static void btree_mark(const BTREE *t, BTREEMARK *m) {
    m->length = t->node.keyLength;
    memcpy(m->key, t->node.key, m->length);
    m->datum = t->node.datum;
}

// The order of the current entry against the mark (<0, 0, >0).
static int btree_order_to_mark(const BTREE *t, const BTREEMARK *m) {
    return node_entry_order(t->node.key, t->node.keyLength, t->node.datum, m->key, m->length,
                            m->datum);
}

// Descends from the current internal node into node.child and then down
// the first (forward) or last (backward) child of each internal node to a
// leaf, which is left with no current entry.  0 when a child pointer
// cannot be followed.
static int16_t btree_descend_edge(BTREE *t, bool forward) {
    if (!btree_descend(t, t->node.child))
        return 0;
    while (node_notbot(&t->node)) {
        if (forward)
            t->node.child = get4(t->node.data + 1);
        else
            node_get_prev(&t->node); // child: the last child pointer
        if (!btree_descend(t, t->node.child))
            return 0;
    }
    return 1;
}

// The first step of a walk: the first (or last) entry of the tree.
static int16_t btree_step_start(BTREE *t, char *key, int16_t *length, uint32_t *datum,
                                bool forward) {
    static const char lowKey[1] = {0};
    static const char highKey[5] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
    uint32_t d = 0;
    int16_t r = forward ? btree_locate(t, lowKey, 1, 1, &d, BTREE_EXACT)
                        : btree_locate(t, highKey, 5, 1, &d, BTREE_EXACT);
    if (r < 0)
        return btree_walk_end(t, length, datum);
    if (!forward)
        node_get_prev(&t->node);
    if (t->node.key == nullptr)
        return btree_walk_end(t, length, datum);
    return btree_deliver(t, key, length, datum);
}

// Moves the cursor one entry on, deleted entries included.  The entries
// delivered rise strictly (fall, backwards) in the key order with the datum
// tie-break; a damaged tree that breaks this ends the walk and is marked
// damaged, so no walk can go round for ever or pass for a whole one.
static int16_t btree_step(BTREE *t, char *key, int16_t *length, uint32_t *datum, bool forward) {
    if (t->damaged)
        return btree_walk_end(t, length, datum);
    if (t->node.key == nullptr || t->node.keyLength == 0)
        return btree_step_start(t, key, length, datum, forward);
    btree_reload(t);
    if (t->node.key == nullptr)
        return btree_walk_end(t, length, datum);
    BTREEMARK m;
    btree_mark(t, &m);
    if (node_notbot(&t->node)) {
        if (forward)
            node_get_next(&t->node); // child: the one after the entry
        else
            node_get_prev(&t->node); // child: the one before the entry
        if (!btree_descend_edge(t, forward))
            return btree_walk_end(t, length, datum);
    }
    if (forward)
        node_get_next(&t->node);
    else
        node_get_prev(&t->node);
    while (t->node.key == nullptr) {
        if (t->level == 0)
            return btree_walk_end(t, length, datum);
        t->level--;
        node_load_ncb(&t->node, btree_read(t));
        node_search(&t->node, m.length, m.key, t->unique, m.datum);
        if (!forward)
            node_get_prev(&t->node);
    }
    // Keys that stop rising are damage, not the end of the tree: a walk
    // that stopped there would be taken for a whole one.
    int order = btree_order_to_mark(t, &m);
    if (forward ? order <= 0 : order >= 0) {
        DamageMark(&t->damaged, t->why, "keys out of order at the block at byte %lu",
                   static_cast<unsigned long>(t->path[t->level]));
        return btree_walk_end(t, length, datum);
    }
    return btree_deliver(t, key, length, datum);
}

int16_t btree_step_next(BTREE *tree, char *key, int16_t *length, uint32_t *datum) {
    return btree_step(tree, key, length, datum, true);
}

int16_t btree_step_prev(BTREE *tree, char *key, int16_t *length, uint32_t *datum) {
    return btree_step(tree, key, length, datum, false);
}

int16_t BtreeNext(BTREE *tree, char *key, int16_t *length, uint32_t *datum) {
    while (btree_step_next(tree, key, length, datum) == 1)
        if (!tree->node.deleted)
            return 1;
    return 0;
}

int16_t BtreePrev(BTREE *tree, char *key, int16_t *length, uint32_t *datum) {
    while (btree_step_prev(tree, key, length, datum) == 1)
        if (!tree->node.deleted)
            return 1;
    return 0;
}
