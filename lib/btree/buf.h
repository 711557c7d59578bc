// BUF: the process-wide write-back cache of B-tree blocks.
//
// Every block read and write of the B-tree goes through here.  A block is
// named by the file handle of its B-tree file and its byte offset in that
// file, and is 512 bytes long; a buffer holds 659 bytes so that a node may
// grow past 512 bytes in place before the B-tree splits it.  A changed
// block reaches the disk only when its buffer is taken for another block or
// when the cache is flushed (buf_purge, buf_free, and the exit handler of
// the B-tree module).  A block that cannot be written there (tried twice)
// is never passed over in silence: its tree is marked damaged and the loss
// is said on standard output ("Unable to write the index block at byte N").
//
// The block a call concerns is the one at the tree's current level of its
// path (tree->path[tree->level]) in the file tree->handle.
//
// Cache buffer (one element of bufArray):
//
//   Field    Type      Meaning
//   handle   int16_t   file handle of the block's B-tree file; 0 when unused
//   offset   uint32_t  byte offset of the block in that file; 0 when unused
//   stamp    uint32_t  use counter at the buffer's last use; 0 when unused
//   dirty    uint8_t   1 when the buffer holds changes not yet written
//   data     659 bytes the block (512 bytes are read and written) and room
//                      for a node that has grown past 512 bytes
//
// Invariants:
//   1. At most one buffer holds a given (handle, offset).
//   2. A used buffer's stamp is non-zero and unique; the stamps order the
//      buffers from least to most recently used.  Unused buffers have
//      stamp 0 and are taken first, lowest index first (buf_find).
//   3. A clean buffer's 512 bytes equal the block on disk; a dirty one is
//      written to its own file and offset before the buffer is reused.
//   4. A buffer's data is valid only until the next cache call.
#pragma once
#include <cstdint>

struct BTREE;

constexpr int16_t BUF_DEFAULT_COUNT = 20; // buffers when the cache starts itself
constexpr uint16_t BUF_BLOCK_SIZE = 512;  // bytes of a block on disk
constexpr uint16_t BUF_DATA_SIZE = 659;   // bytes of a buffer's data area

struct BUFFER {
    int16_t handle;
    uint32_t offset;
    uint32_t stamp;
    uint8_t dirty;
    uint8_t data[BUF_DATA_SIZE];
};

// The cache's globals (read them, do not change them from outside).
extern BUFFER *bufArray;       // null until the first use
extern int16_t bufCount;       // number of buffers
extern uint32_t bufUseCounter; // increased on every hit and assignment
extern uint32_t bufReadHits, bufReadMisses;
extern uint32_t bufWriteHits, bufWriteMisses;

void buf_init(int16_t n); // n buffers, all zero (1..97; a cache already there is flushed first)
void buf_free();          // flush, release, leave the cache empty
uint8_t *buf_input(BTREE *tree);               // the current block's data, read if needed
void buf_output(BTREE *tree);                  // copy 512 bytes of the current node in, mark dirty
void buf_purge();                              // write every dirty buffer, reset the four counters
void buf_cache_stat();                         // print the counters on standard output
int16_t buf_find(BTREE *tree, int16_t *index); // 1 hit, 0 a buffer was assigned

// Writes every dirty buffer and keeps the counters (the exit handler's flush).
void buf_flush();
