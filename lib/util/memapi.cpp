// The heap layer: the standard library's allocator behind 16-bit sizes,
// the exiting forms that end the program with status 2 when memory runs
// out, and program start through the search path (platform/spawn.h).
#include "util/memapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/api.h"
#include "platform/spawn.h"

bool (*memFailHook)(uint32_t size) = nullptr;

// True when the test seam says this allocation fails.
static bool InjectedFailure(uint32_t size) {
    return memFailHook != nullptr && memFailHook(size);
}

[[noreturn]] static void OutOfMemory(const char *what, uint16_t size, const char *tag) {
    std::fprintf(stderr, "cannot %s %u bytes [%s]\n", what, static_cast<unsigned>(size),
                 tag != nullptr ? tag : "");
    std::exit(2);
}

uint32_t MemAvail() {
    uint32_t size = 0;
    DOSMEMAVAIL(&size);
    return size;
}

// A block of 0 bytes is still a block: it is never confused with failure.
void *MemMalloc(uint16_t size) {
    if (InjectedFailure(size))
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

void *MemRealloc(void *block, uint16_t size) {
    if (InjectedFailure(size))
        return nullptr;
    return std::realloc(block, size != 0 ? size : 1);
}

// The product must fit in a 16-bit block.
void *MemCalloc(uint16_t count, uint16_t size) {
    uint32_t total = static_cast<uint32_t>(count) * size;
    if (InjectedFailure(total) || total > UINT16_MAX)
        return nullptr;
    return std::calloc(total != 0 ? total : 1, 1);
}

void *MemMallocExit(uint16_t size, const char *tag) {
    void *block = MemMalloc(size);
    if (block == nullptr)
        OutOfMemory("allocate", size, tag);
    return block;
}

void *MemReallocExit(void *block, uint16_t size, const char *tag) {
    void *moved = MemRealloc(block, size);
    if (moved == nullptr)
        OutOfMemory("reallocate", size, tag);
    return moved;
}

// The message names the element size, not the product.
void *MemCallocExit(uint16_t count, uint16_t size, const char *tag) {
    void *block = MemCalloc(count, size);
    if (block == nullptr)
        OutOfMemory("allocate", size, tag);
    return block;
}

void MemFree(void *block) {
    std::free(block);
}

int MemSpawnvp(int mode, const char *path, char *const argv[]) {
    if (path == nullptr || argv == nullptr)
        return -1;
    std::fflush(nullptr); // the child must not repeat our buffered output
    DosFlushAll();        // and must see every byte written to our files
    return SpawnProgram(mode, path, argv);
}

int MemSpawnlp(int mode, const char *path, const char *arg0, ...) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(arg0));
    if (arg0 != nullptr) {
        va_list ap;
        va_start(ap, arg0);
        while (char *arg = va_arg(ap, char *))
            argv.push_back(arg);
        va_end(ap);
        argv.push_back(nullptr);
    }
    return MemSpawnvp(mode, path, argv.data());
}
