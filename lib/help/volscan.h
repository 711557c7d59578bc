// VOLSCAN: a whole volume file read into memory and walked record by
// record, front to back (layout in hlp.h), and the whole index read into
// memory in index order.  For the programs that look at
// every topic at once (the checker, search, the index rebuild); the viewer
// reads lines one by one through xbtree.h instead.
//
// The bytes are untrusted: a record whose lengths run outside the file or
// whose closing bytes differ from its opening ones ends the walk as
// damaged, and nothing outside the bytes is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "help/hlp.h"

enum HlpRecordKind : uint8_t {
    HLP_REC_TEXT,    // a text line record
    HLP_REC_HEADER,  // a topic header (k 1) or an alias header (k 2)
    HLP_REC_END,     // an end-of-topic record
    HLP_REC_DAMAGED, // no whole record stands here
};

// One record; the pointers point into the walked bytes.
struct HlpRecord {
    HlpRecordKind kind;
    uint32_t offset; // where it starts
    uint32_t size;   // its bytes
    uint8_t k;       // header: HLP_K_TOPIC or HLP_K_ALIAS
    const char *symbol;
    uint8_t symbolLen;
    const char *source;
    uint8_t sourceLen;
    uint32_t line; // header: the source line
    const char *text;
    uint8_t textLen; // text line
};

// The record at offset of the n bytes: true and *rec filled, or false at
// the end of the bytes.  A damaged record gives true with kind
// HLP_REC_DAMAGED (size 0): the walk must stop there.
bool HlpRecordAt(const char *bytes, size_t n, uint32_t offset, HlpRecord *rec);

// The whole file of the volume (opened for reading, closed again when it
// was not open before): true, or false when it cannot be opened or read.
bool HlpReadVolume(Hlp *hlp, int16_t volume, std::string *bytes);

// A live index entry: its key, and the key in upper case (keys compare as
// these do), stand one after the other at at in the keys HlpReadIndex
// fills.
struct HlpIndexEntry {
    uint32_t at;
    uint8_t length;
    uint32_t pointer;
};

// Every live entry of the handle's index, in index order, appended to
// entries, their keys to keys.
void HlpReadIndex(Hlp *hlp, std::string *keys, std::vector<HlpIndexEntry> *entries);

inline std::string_view HlpEntryKey(std::string_view keys, const HlpIndexEntry &e) {
    return keys.substr(e.at, e.length);
}
inline std::string_view HlpEntryUpperKey(std::string_view keys, const HlpIndexEntry &e) {
    return keys.substr(e.at + e.length, e.length);
}
