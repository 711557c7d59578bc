// A thin layer over the standard library's heap.  Blocks are at most
// 65,535 bytes (sizes are 16-bit unsigned) and are released with MemFree.
// The plain forms return null on failure; the Exit forms print
// "cannot allocate %u bytes [%s]" (or "cannot reallocate ...") with the
// size and the caller's tag on standard output and end the program with
// exit status 2 through exit(), so that exit handlers run.  Also starts
// programs through the command search path.
#pragma once
#include <cstdint>

// Spawn modes, as the standard library's spawn functions take them.
constexpr int P_WAIT = 0;   // wait for the child; result is its exit status
constexpr int P_NOWAIT = 1; // do not wait; result is the child's process id

uint32_t MemAvail();
void *MemMalloc(uint16_t size);
void *MemRealloc(void *block, uint16_t size);
void *MemCalloc(uint16_t count, uint16_t size);
void *MemMallocExit(uint16_t size, const char *tag);
void *MemReallocExit(void *block, uint16_t size, const char *tag);
void *MemCallocExit(uint16_t count, uint16_t size, const char *tag);
void MemFree(void *block);

// Test seam: when set, consulted by every MemMalloc, MemRealloc and
// MemCalloc with the size asked for (count * size for MemCalloc); true
// makes the call fail as if memory were exhausted.  Null by default.
extern bool (*memFailHook)(uint32_t size);

// Starts path, searched for along the command search path, with argv
// (ending with null).  Result: the child's exit status for P_WAIT, its
// process id for P_NOWAIT, -1 when it could not be started.
int MemSpawnvp(int mode, const char *path, char *const argv[]);
// As MemSpawnvp, with the arguments given as a list ending with null.
int MemSpawnlp(int mode, const char *path, const char *arg0, ...);
