// HLP: the help database.  A database is a help index (a B-tree file of
// topic symbols and data pointers, ".QVX"), a volume table (a text file
// listing the volumes, ".QVV") and the volume data files the table names
// (".QVD").  This module owns the Hlp handle, opening, creating, flushing
// and closing a database, the packing of data pointers, opening, creating
// and closing volume files by number (with the diskette check for drives A
// and B), and the writers of volume records.  The volume table is
// voltable.h's, a run of changes run.h's.  Topic lookup and line reading
// are built on it elsewhere (they use the record layout below and the
// handle's current volume).
//
// Invariants:
//  1. An open database is known to the module's exit handler until
//     HlpClose: at any exit the open volume files are closed (made durable)
//     and a changed volume table is written.  The index itself is flushed
//     at exit by the B-tree layer.  A database whose table HlpClose could
//     not write stays known, for one more try at exit (or when it is
//     opened again); a table still unwritten then is reported on standard
//     output ("Unable to write the volume table %s").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "btree/btree.h"
#include "platform/dos.h"
#include "help/run.h"
#include "help/voltable.h"

// ---------------------------------------------------------------- files
// Files of a database, for an index name N (normalised with FileParse):
//   N + HLPINDEX  help index: B-tree, header data "Version 3.0 07/08/90"
//                 (20 bytes), unique-keys flag 0
//   N + HLPVOL    volume table, text, CR LF after every line
//   volume files  named by the table; HLPDATA is added to a name that has
//                 no dot
// Giving N an extension replaces the text from its last dot, or appends.
extern const char *HLPINDEX;        // ".QVX"
extern const char *HLPVOL;          // ".QVV"
extern const char *HLPVOLNEW;       // ".QV$": a new volume table, written whole
                                    // before it replaces the table; a run that
                                    // ended in between leaves it for HlpOpen
extern const char *HLPJOURNAL;      // ".QVJ": the journal of a run under way
                                    // (or of one that ended before it was
                                    // done, put back by the next open)
extern const char *HLPDATA;         // ".QVD"
extern const char *HLPJOURNALASIDE; // ".QVU": a journal that could not be
                                    // trusted, kept for a look

extern const char *GszEqualSign; // "="

constexpr int HLP_NAME_SIZE = 256; // buffers for file names: a table line and its NUL
constexpr const char *HLP_INDEX_HEADER = "Version 3.0 07/08/90";
constexpr uint16_t HLP_INDEX_HEADER_LEN = 20;

// ---------------------------------------------------------------- data pointer
// Data pointer (32-bit), the datum of every index entry:
//
//   Bits    Meaning
//   ------  ----------------------------------------------------------------
//   0-19    byte offset of the topic's first header in the volume file
//   20-29   volume number (0 to 1023)
//   30      flag A: the entry names a line of a text file (bits 0-19 the
//           line number, the volume entry's file name the file); written 0
//   31      flag B: written 0, never examined
constexpr uint32_t HLP_MAX_OFFSET = 0xFFFFF; // largest offset a pointer holds

uint32_t MakeDataPtr(int16_t volume, uint32_t offset, int16_t flagB, int16_t flagA);
void SplitDataPtr(uint32_t pointer, uint32_t *offset, int16_t *volume, int16_t *flagB,
                  int16_t *flagA);
// The volume number of a data pointer (bits 20-29).
int16_t DataPtrVolume(uint32_t pointer);

// Topic location record, filled from a data pointer by the topic lookup.
struct HlpLocation {
    uint32_t offset; // of the topic's first header
    int16_t volume;
    int16_t flagB;
    int16_t flagA;
};

// ---------------------------------------------------------------- volume data file
// Volume data file: a plain sequence of records, no file header, new
// records appended at the end; integers little-endian.
//
// Topic header record (S symbol length, F source name length, K = 1 for
// the header that starts a topic, 2 for an alias header directly after
// another header):
//
//   Offset     Size  Content
//   ---------  ----  -------------------------------------------------------
//   0          1     0xFF
//   1          1     K
//   2          2     R = S + F + 6 (bytes from offset 4 through the line no.)
//   4          1     S (1 to 127)
//   5          S     topic symbol, as written after the begin delimiter
//   5+S        1     F (0 to 255)
//   6+S        F     source text file's normalised name
//   6+S+F      4     source line number of the header line (from 1; 0 for
//                    generated topics)
//   10+S+F     2     R again
//   12+S+F     1     K again
//   13+S+F     1     0xFF
//   The record takes S + F + 14 bytes.
//
// Text line record (L = 0 to 254; never 0xFF):
//
//   Offset  Size  Content
//   ------  ----  ----------------------------------------------------------
//   0       1     L
//   1       L     the line's bytes, no line end, no terminator
//   1+L     1     L again
//
// End-of-topic record: 0xFF 0x03 0x03 0xFF.
//
// A topic: one header with K = 1, any alias headers (K = 2), its text
// lines, normally an end-of-topic record.  Every index entry of the topic
// (first header and aliases) holds the offset of the K = 1 header.  Each
// record ends with the bytes it starts with, so a reader at the end of a
// record can step back over it: a last byte other than 0xFF is a text
// length L (the record began L + 1 bytes before it); a last byte 0xFF is
// preceded by K: 3 for the end of topic (4 bytes), 1 or 2 for a header,
// whose R stands before K and which began R + 7 bytes before its last byte.
constexpr uint8_t HLP_MARK = 0xFF;
constexpr uint8_t HLP_K_TOPIC = 1;
constexpr uint8_t HLP_K_ALIAS = 2;
constexpr uint8_t HLP_K_END = 3;
constexpr int HLP_MAX_SYMBOL = 127; // the help index's key limit
constexpr int HLP_MAX_SOURCE = 255;
constexpr int HLP_MAX_LINE = 254;
constexpr int HLP_HEADER_FIXED = 14; // header bytes besides S and F

// Bytes of the header record for the symbol and source name lengths.
constexpr uint32_t HlpHeaderSize(int s, int f) {
    return static_cast<uint32_t>(s + f + HLP_HEADER_FIXED);
}

// ---------------------------------------------------------------- the handle

struct HlpVol {
    int16_t handle; // open volume file, -1 when closed
    char *symbol;   // owned; empty in a free slot
    char *file;     // owned; empty in a free slot
};

struct Hlp {
    char name[HLP_NAME_SIZE]; // the index file's full name; after the table
                              // was read or written it ends with HLPVOL
    BTREE *index;             // the open help index
    uint16_t volCapacity;     // entries allocated
    uint16_t volCount;        // entries in use, free slots included
    HlpVol *volumes;
    int16_t changed;    // 1: write the table at close; never cleared
    int16_t curVol;     // the volume operations address; -1 none
    int16_t readOnly;   // 1: opened by HlpOpenReadOnly
    int16_t readLock;   // a reader's lock while held (run.h), else -1
    int16_t readDepth;  // HlpReadBegin calls not yet ended
    DosStamp stamps[2]; // index and table as a reader read them
};

Hlp *HlpNew(const char *name);
Hlp *HlpCreate(const char *name);
Hlp *HlpOpen(const char *name);
// Opens the database for reading only, for the programs that only read
// it (the help viewer, the manual generator, the checker, an
// application's help key): the index, the table and the volumes are
// opened for reading, and nothing is ever written, at close or at exit.
// Such a database may be installed where the user may not write, or on
// read-only media.  No run is begun and none put back: a journal beside
// the index is left as it is (the run may be under way elsewhere), and a
// table a run left only under its new name (HLPVOLNEW) is read there.
// Every change through the handle is refused: HlpAddVol, HlpDeleteVol,
// HlpCreateVol and HlpOpenVol for writing give -1, HlpVolWrite of a
// changed table -1, and the index's inserts and deletions 0.  Null, as
// HlpOpen, when the index or the table cannot be read; one that is there
// but may not be read is named in a message ("Unable to read the help
// index %s: access denied", or "the volume table").
Hlp *HlpOpenReadOnly(const char *name);
// A reader's lookup: the reader's lock is taken (the open takes it while
// it reads, and gives it up), and a database that a run changed since the
// handle read it is read again (its volumes closed).  False after a
// message when the lock is held by a run for too long or the database can
// no longer be read.  HlpReadEnd gives the lock up.  For a handle that
// may write, nothing (true).
bool HlpReadBegin(Hlp *hlp);
void HlpReadEnd(Hlp *hlp);
// Opens only the volume table of the database (putting back an unfinished
// run first when HlpOpen would), for making its index anew: the handle
// has no index (null).  Null when the table cannot be read.  HlpClose
// closes it.
Hlp *HlpOpenTable(const char *name);
void HlpFlush(Hlp *hlp);
void HlpClose(Hlp *hlp);
// For a program that changes the database in steps, each its own run (the
// volume manager's interactive form): ends the run of a handle that may
// write and begins the next on the database opened again (HlpOpen), the
// run's lock held from one to the other so that no other run comes
// between.  keep: the run ends as HlpClose ends it (committed, or put back
// with hlpRunUndone and its message when something could not be written);
// otherwise it is put back without a word, nothing it wrote kept.  The
// handle is freed either way; the new one, or null, after the messages of
// HlpOpen, when the database cannot be opened again (the lock is then
// given up).
Hlp *HlpNextRun(Hlp *hlp, bool keep);
void HlpVolClose(Hlp *hlp);

// True when the file name (normalised) names a file of the database: its
// index, its volume table (or the new table beside it) or the file of any
// volume but the one numbered except.
bool HlpIsDatabaseFile(Hlp *hlp, const char *name, int16_t except);

// ---------------------------------------------------------------- volume files by number

// Opens the volume (mode 0 read, 2 read and write; no sharing) unless it is
// open already; a volume on drive A or B is checked first (its medium must
// carry the volume's symbol as label, or the file), asking the user to
// insert it.  A name without drive that is not found is looked for in the
// index's directory.  The handle, or -1.
int16_t HlpOpenVol(Hlp *hlp, int16_t volume, int16_t mode);
// Creates (or truncates) the volume file unless it is open; the handle or -1.
int16_t HlpCreateVol(Hlp *hlp, int16_t volume);
void HlpCloseVol(Hlp *hlp, int16_t volume);

// The diskette check's state: bInHelp is 1 while it runs; iHardError is 1
// when the last access to the drive failed and the check must be repeated.
extern int16_t bInHelp;
extern int16_t iHardError;

// Asks for the diskette in a box; Esc clears iHardError (the check ends),
// any other key leaves it set (the check repeats).
void HlpPromptForDisk(char drive, const char *symbol);
// The critical-error handler installed during the check.
uint16_t HlpDriveReadyHandler(uint16_t error);

// ---------------------------------------------------------------- record writers
// Record writers: each writes one record at the file's current position in
// a single write; the result is 0, or -1 when the record was not written
// whole (or its lengths break the limits above).  The header writer also
// commits the file's buffers (DOSBUFRESET).
// HlpHeaderRecord builds the header record in record (HLP_HEADER_MAX
// bytes of room): its length, or 0 when its lengths break the limits.
constexpr uint16_t HLP_HEADER_MAX = HLP_HEADER_FIXED + HLP_MAX_SYMBOL + HLP_MAX_SOURCE;
uint16_t HlpHeaderRecord(uint8_t *record, const char *symbol, int16_t symLen, int16_t first,
                         const char *source, uint32_t line);
int16_t HlpWriteHeader(int16_t fd, const char *symbol, int16_t symLen, int16_t first,
                       const char *source, uint32_t line);
int16_t HlpWriteLine(int16_t fd, const char *text, int16_t len);
int16_t HlpWriteEndOfTopic(int16_t fd);
