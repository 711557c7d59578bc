// CHECK: the structure checker of B-tree files, for tests, fuzzers and a
// repair command.  It reads the file straight from the disk (not through
// the block cache), so close the tree, or flush the cache, first.
//
// A file is sound when:
//   - the header fits in the file; the root and the next free block lie on
//     block boundaries (12 + L + 512k); the root is below the next free
//     block and the next free block is not beyond the end of the file;
//   - every node uses at most 512 bytes, has key lengths 1 to 127, and is
//     not empty unless it is the root leaf of an empty tree;
//   - every child pointer is a whole block inside the file, on a block
//     boundary, below the next free block, and no block is reached twice;
//   - all leaves lie at the same depth, at most 20 levels down;
//   - the entries, in tree order, rise strictly by the key order with the
//     datum tie-break (in a unique-keys tree, no two keys are equal).
#pragma once
#include <cstdint>

struct BTREECHECK {
    uint32_t entries;    // entries, deleted ones included
    uint32_t live;       // entries not marked deleted
    uint32_t nodes;      // nodes reached
    int16_t depth;       // levels (1 for a tree that is one leaf)
    uint32_t faultBlock; // block of the first fault (0 when none)
    char message[160];   // the first fault, or "ok"
};

// 1 sound, 0 damaged (result->message says why), -1 the file cannot be opened.
int16_t BtreeCheckFile(const char *name, BTREECHECK *result);
