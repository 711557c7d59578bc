// VOLSCAN: a volume file walked record by record, front to back (layout
// in hlp.h), either read whole into memory or read in pieces through a
// bounded buffer.  For the programs that look at every topic at once (the
// checker, search, the index rebuild); the viewer reads lines one by one
// through xbtree.h instead.
//
// The bytes are untrusted: a record whose lengths run outside the file or
// whose closing bytes differ from its opening ones ends the walk as
// damaged, and nothing outside the bytes is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

// A volume file read in pieces: the records from a given offset on, with
// at most a piece and one record's bytes held.  A walk in pieces sees the
// same records as one over the whole file.
struct HlpVolumeWalk {
    int16_t fd = -1;
    uint32_t size = 0;  // of the file
    uint32_t start = 0; // the file offset of bytes[0]
    std::string bytes;
    uint32_t piece = 0;  // bytes read at a time
    bool failed = false; // a read failed: the walk ended early
};

// Readies a walk of the open volume file fd (its size is taken): true, or
// false when the file cannot be sized.
bool HlpWalkBegin(HlpVolumeWalk *w, int16_t fd, uint32_t piece);
// The record at offset (at or after the last one asked for, or anywhere
// with a fresh read): as HlpRecordAt over the whole file.  False at the
// end, or when a read failed (w->failed).  The record's pointers hold
// until the next call.
bool HlpWalkRecord(HlpVolumeWalk *w, uint32_t offset, HlpRecord *rec);
