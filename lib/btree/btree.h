// BTREE: B-tree files of case-insensitive keys (1 to 127 bytes), each with
// a 32-bit datum: the file header, the open handle, and search, insert,
// delete and traversal.  Nodes are read and changed through NODE, blocks
// through the shared cache BUF.
//
// File layout (integers little-endian):
//
//   Offset        Size  Content
//   0             4     next free block: offset of the next new block
//   4             4     root block: offset of the root node
//   8             2     unique-keys flag: 1 a key occurs once, 0 equal keys
//                       are allowed and told apart by their datum
//   10            2     L, length of the caller's header data
//   12            L     the caller's header data (no terminator)
//   12+L          512   the first block (the root when the file is new)
//   12+L+512*k    512   further blocks, in the order they were allocated
//
// Blocks are addressed by byte offset and are not aligned to 512 in the
// file.  A new file holds one empty leaf: root 12+L, next free 12+L+512.
//
// The handle is also a cursor: path[0..level] are the block offsets from
// the root down to the current node, and node's current entry says where
// the last operation left off.  A caller that wants to walk from the first
// (or last) entry calls BtreeRewind: no entry is then current.
//
// Invariants of an open handle:
//   1. path[0] is the root; path[i+1] is a child of the node at path[i];
//      every path entry is a block of the file below nextFree.
//   2. node.data is the buffer of path[level] right after every operation;
//      node.key, when not null, points at an entry inside node.data.
//   3. hdrChanged is 1 once a split allocated blocks; the header's next-free
//      and root fields are then written at BtreeClose or at exit, after the
//      cache's dirty blocks.
//
// A file whose header does not describe its blocks (root or next free
// block outside the file, not on a block boundary) opens as damaged: every
// search and walk finds nothing and every change is refused.  A walk or a
// search that meets a child pointer leaving the file or pointing back up
// the path, or keys that stop rising, stops there and marks the tree
// damaged in the same way.
//
// A tree opened for reading only (BtreeOpenReadOnly: a file the user may
// only read, or on read-only media) is searched and walked like any other;
// every change is refused (0) before anything is changed, and nothing is
// ever written to its file, at its close or at exit.
#pragma once
#include <cstdint>
#include "btree/node.h"
#include "util/damage.h"

constexpr int16_t BTREE_PATH_MAX = 20;      // levels 0 to 19
constexpr int16_t BTREE_EXACT = 1;          // match mode: key equal by the key order
constexpr int16_t BTREE_PREFIX = 0;         // match mode: key begins with the search key
constexpr uint16_t BTREE_HEADER_FIXED = 12; // header bytes before the caller's data

// The way down of the last search of a tree opened for reading only (its
// blocks never change), kept for the next search: a key not before the
// last one and below the bound of a level takes the same way down to that
// level's child, so the search starts there.
//
//   Field        Type               Meaning
//   depth        int16_t            levels recorded, path[0..depth-1]; 0 for none
//   path         20 x uint32_t      the blocks from the root down to the leaf
//   bound        20 x 127 bytes     per internal level, a key above every key of
//                                   the child taken there: the key of the entry
//                                   the search stopped at, or the bound of the
//                                   level above when it passed every entry
//   boundLength  20 x uint8_t       its length; 0 when there is no bound (the
//                                   child holds the last keys of the tree)
//   key          127 bytes          the key searched
//   keyLength    uint8_t            its length
struct BTREEFINGER {
    int16_t depth;
    uint32_t path[BTREE_PATH_MAX];
    uint8_t bound[BTREE_PATH_MAX][NODE_KEY_MAX];
    uint8_t boundLength[BTREE_PATH_MAX];
    uint8_t key[NODE_KEY_MAX];
    uint8_t keyLength;
};

// B-tree handle.
//
//   Field       Type          Meaning
//   handle      int16_t       the open file
//   unique      int16_t       copied from the header
//   hdrChanged  int16_t       1 once a split allocated blocks
//   nextFree    uint32_t      next free block; +512 per block allocated
//   path        20 x uint32_t block offsets from the root (path[0]) down
//   level       int16_t       index into path of the current node
//   node        NCB           the current node and entry
//   firstBlock  uint32_t      offset of the first block (12 + L)
//   damaged     int16_t       1 when the header does not describe the file,
//                             or a block or walk showed damage
//   why         100 chars     what was found wrong and where ("" when
//                             sound): the first damage found
//   readOnly    int16_t       1 when opened for reading only
//   checked     uint8_t *     bit k: block k was checked as it was read (and
//                             what this handle writes keeps it sound); null
//                             until the first check, owned
//   checkedSize uint16_t      bytes of checked
//   nextOpen    BTREE *       the next open tree (for the exit handler)
//   finger      BTREEFINGER   the last search's way down (trees opened for
//                             reading only)
struct BTREE {
    int16_t handle;
    int16_t unique;
    int16_t hdrChanged;
    uint32_t nextFree;
    uint32_t path[BTREE_PATH_MAX];
    int16_t level;
    NCB node;
    uint32_t firstBlock;
    int16_t damaged;
    char why[DAMAGE_TEXT];
    int16_t readOnly;
    uint8_t *checked;
    uint16_t checkedSize;
    BTREE *nextOpen;
    BTREEFINGER finger;
};

int16_t BtreeCreate(const char *name, const char *header, uint16_t length, int16_t unique);
// 1 opened, 9 the file cannot be opened, 8 no memory for the handle.
int16_t BtreeOpen(BTREE **tree, const char *name, char *header, uint16_t *length);
// As BtreeOpen, with the file opened for reading only.
int16_t BtreeOpenReadOnly(BTREE **tree, const char *name, char *header, uint16_t *length);
// Flushes the cache, writes a changed header and closes the file: 0, or -1
// when a block or the header could not be written (or made durable), or
// the tree was damaged.
int16_t BtreeClose(BTREE *tree);

int16_t BtreeSearch(BTREE *tree, const char *key, int16_t length, int16_t mode, uint32_t *datum);
int16_t XBtreeSearch(BTREE *tree, const char *key, int16_t length, int16_t mode, uint32_t *datum);
int16_t BtreeInsert(BTREE *tree, const char *key, int16_t length, uint32_t datum);
int16_t BtreeDelete(BTREE *tree, const char *key, int16_t length, uint32_t datum);
// The key buffer must hold 127 bytes; the key is not terminated.
int16_t BtreeNext(BTREE *tree, char *key, int16_t *length, uint32_t *datum);
int16_t BtreePrev(BTREE *tree, char *key, int16_t *length, uint32_t *datum);
// The current entry's key (not terminated; the buffer holds 127 bytes)
// and its length: 1, or 0 (length 0) when no entry is current.
int16_t BtreeCurrentKey(const BTREE *tree, char *key, int16_t *length);
// No entry is current: the next BtreeNext delivers the first entry, the
// next BtreePrev the last.
void BtreeRewind(BTREE *tree);
// Marks the current entry (the one the last search or step delivered)
// deleted and hands its block to the cache; the walk goes on from it.  1,
// or 0 when no entry is current or the tree is damaged.
int16_t BtreeDeleteCurrent(BTREE *tree);
// Writes every changed block of every open tree to its file and empties
// the cache: blocks read from now on come from the files.  A block that
// could not be written marks its tree damaged (see buf.h).
void BtreeDropCache();
// Writes every changed block of the cache and the tree's changed header
// to their files (the cache keeps the blocks): what a run's journal must
// save is saved now, before its next sync.  0, or -1 when the header
// could not be written.
int16_t BtreeSave(BTREE *tree);

int16_t btree_locate(BTREE *tree, const char *key, int16_t length, int16_t unique, uint32_t *datum,
                     int16_t mode);
int16_t btree_step_next(BTREE *tree, char *key, int16_t *length, uint32_t *datum);
int16_t btree_step_prev(BTREE *tree, char *key, int16_t *length, uint32_t *datum);
// The open tree of the file handle, or null.
BTREE *btree_of_handle(int16_t handle);
