// Shared by the files of the platform's DOS calls (dosfile.cpp, dosdir.cpp,
// dosproc.cpp) and by nothing else: the name resolver that asks the
// critical-error handler, the end for misuse, and a whole read.
#pragma once
#include <cstdint>

#include "platform/hostfs.h"

// The largest position, size or count that a 32-bit field of a record holds.
constexpr uint64_t DOS_MAX_POS = 0xFFFFFFFFu;

// Resolves a name (HostResolve), asking the critical-error handler about a
// drive that is not ready (dosdir.cpp).
HostResolveCode DosResolve(const char *name, HostPath *hp, bool wildLeaf = false);

// Writes text to standard output and ends the program with status: the
// answer to a call misused (dosproc.cpp).
void DosPrintAndExit(const char *text, int status);

// Reads up to n bytes at off into dst, retrying after signals; *got is
// what was read (less at the end of the file).  False on a read error
// (dosfile.cpp).
bool DosPreadAll(int fd, uint8_t *dst, uint32_t n, uint64_t off, uint32_t *got);
