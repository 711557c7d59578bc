// CONTENTS: rebuilding the Contents volume, which joins the bodies of the
// "Contents" topics of all volumes into one topic, and the writers it uses
// (a topic header; a copy of a topic's body).  Layout in contents.h.
#include "help/contents.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "btree/btree.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "util/file.h"
#include "help/run.h"

constexpr int CONTENTS_MAX_NUMBER = 99999; // "CTS%05d"
constexpr int64_t MAX_ADDRESS = 0x7FFFFFFF;

static void CannotOpen() {
    std::fprintf(stderr, "Unable to open Contents volume\n");
}

// ---------------------------------------------------------------- writers

int16_t HlpWriteTopic(int16_t fd, uint32_t offset, const char *symbol, int16_t first,
                      const char *file, uint32_t line) {
    size_t len = std::strlen(symbol);
    if (len > HLP_MAX_SYMBOL || FileLseek(fd, static_cast<int32_t>(offset), 0) != 0)
        return -1;
    return HlpWriteHeader(fd, symbol, static_cast<int16_t>(len), first, file, line);
}

// n bytes at the offset of fd; the number read (fewer at the end of file).
static uint16_t ReadAt(int16_t fd, int64_t at, uint8_t *buf, uint16_t n) {
    if (at < 0 || at + n > MAX_ADDRESS || FileLseek(fd, static_cast<int32_t>(at), 0) != 0)
        return 0;
    return FileRead(fd, buf, n);
}

// Size in bytes of the whole record at pos, or 0 where the topic's body
// ends: an end-of-topic record, the end of the file, an unknown marker or
// a record that is not there whole (its closing bytes differ from its
// opening ones).  *text tells a text record from a header.
static uint32_t RecordAt(int16_t fd, int64_t pos, bool *text) {
    uint8_t b[4], tail[2];
    uint16_t got = ReadAt(fd, pos, b, 4);
    if (got == 0)
        return 0;
    *text = b[0] != HLP_MARK;
    if (*text) {
        uint32_t size = b[0] + 2u;
        return ReadAt(fd, pos + size - 1, tail, 1) == 1 && tail[0] == b[0] ? size : 0;
    }
    if (got < 4 || (b[1] != HLP_K_TOPIC && b[1] != HLP_K_ALIAS))
        return 0;
    uint32_t size = get2(b + 2) + 8u;
    if (ReadAt(fd, pos + size - 2, tail, 2) != 2 || tail[0] != b[1] || tail[1] != HLP_MARK)
        return 0;
    return size;
}

void HlpTopicBody(int16_t fd, uint32_t offset, uint32_t *start, uint32_t *length) {
    // The body runs from the first text record to the record that ends it;
    // headers of other topics in between go with it.
    int64_t pos = offset, first = -1;
    bool text = false;
    for (uint32_t size; (size = RecordAt(fd, pos, &text)) != 0; pos += size)
        if (text && first < 0)
            first = pos;
    if (first < 0)
        first = offset; // no text lines: from the header on
    *start = static_cast<uint32_t>(first);
    *length = pos > first ? static_cast<uint32_t>(pos - first) : 0;
}

int16_t HlpDumpTopic(int16_t fd, Hlp *hlp, const HlpLocation *location) {
    int16_t src = HlpOpenVol(hlp, location->volume, 0);
    if (src == -1 || RunSync() != 0)
        return -1;
    uint32_t start = 0, length = 0;
    HlpTopicBody(src, location->offset, &start, &length);
    if (length == 0)
        return 0;
    uint32_t end = 0;
    if (DOSCHGFILEPTR(fd, 0, FILE_END, &end) != 0)
        return -1;
    return FileCopy(fd, end, src, start, length) ? 0 : -1;
}

// ---------------------------------------------------------------- the Contents volume

// The directory part of the index's name, separator included.
static size_t IndexDirectory(const Hlp *hlp) {
    size_t end = 0;
    for (size_t i = 0; hlp->name[i] != '\0'; i++)
        if (FileIsSeparator(hlp->name[i]))
            end = i + 1;
    return end;
}

// True when a file of the name exists (it can be opened) or the table
// already lists it.
static bool NameTaken(Hlp *hlp, char *name) {
    int16_t fd = FileOpen(name, 0, 0);
    if (fd != -1) {
        FileClose(fd);
        return true;
    }
    char listed[HLP_NAME_SIZE];
    std::snprintf(listed, sizeof listed, "%s", name);
    return HlpLookupVol(hlp, "", listed) != -1;
}

// Creates the Contents volume's file under the first free "CTS%05d" name,
// lists it in the table (on disk, before the index names it) and indexes
// its topic.  The open file, or -1 after a message.
static int16_t NewContentsVolume(Hlp *hlp, int16_t *volume) {
    char name[HLP_NAME_SIZE];
    size_t dir = IndexDirectory(hlp);
    int number = 0;
    for (; number <= CONTENTS_MAX_NUMBER; number++) {
        int n = std::snprintf(name, sizeof name, "%.*sCTS%05d%s", static_cast<int>(dir), hlp->name,
                              number, HLPDATA);
        if (n < 0 || n >= static_cast<int>(sizeof name))
            number = CONTENTS_MAX_NUMBER;
        else if (!NameTaken(hlp, name))
            break;
    }
    int16_t fd = number <= CONTENTS_MAX_NUMBER ? RunCreateFile(name) : -1;
    *volume = fd != -1 ? HlpAddVol(hlp, CONTENTS_SYMBOL, name) : -1;
    if (*volume == -1) {
        if (fd != -1)
            FileClose(fd), DOSDELETE(name, 0);
        CannotOpen();
        return -1;
    }
    hlp->curVol = *volume;
    // The table must list the new volume before the index names it: if it
    // cannot be written, the entry and its file are taken back out.
    if (HlpVolWrite(hlp) != 0) {
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", name);
        HlpDeleteVol(hlp, CONTENTS_SYMBOL, file);
        FileClose(fd);
        DOSDELETE(name, 0);
        CannotOpen();
        return -1;
    }
    if (BtreeInsert(hlp->index, CONTENTS_SYMBOL, static_cast<int16_t>(std::strlen(CONTENTS_SYMBOL)),
                    MakeDataPtr(*volume, 0, 0, 0)) == 0) {
        std::fprintf(stderr, "Unable to insert %s\n", CONTENTS_SYMBOL);
        FileClose(fd);
        return -1;
    }
    return fd;
}

// True for a name on drive A or B, whose medium the volume open checks.
static bool OnDiskette(const char *name) {
    char d = name[0] != '\0' && name[1] == ':' ? AsciiUpper(name[0]) : '\0';
    return d == 'A' || d == 'B';
}

// True when the file lies in the index's directory, where the Contents
// volume is first made.
static bool InIndexDirectory(const Hlp *hlp, const char *file) {
    size_t dir = IndexDirectory(hlp), end = 0;
    for (size_t i = 0; file[i] != '\0'; i++)
        if (FileIsSeparator(file[i]))
            end = i + 1;
    return end == dir && AsciiSameBytes(file, hlp->name, dir);
}

// Empties the existing Contents volume's file; the open file, or -1 after
// a message.  A file that has gone is made again (so a lost file does not
// stop every later rebuild), except on a diskette whose check failed and
// outside the index's directory (a damaged table line must not make the
// rebuild create files elsewhere).
static int16_t RenewContentsVolume(Hlp *hlp, int16_t volume) {
    const char *file = hlp->volumes[volume].file;
    if (HlpOpenVol(hlp, volume, 2) == -1 && (OnDiskette(file) || !InIndexDirectory(hlp, file))) {
        CannotOpen();
        return -1;
    }
    HlpCloseVol(hlp, volume);
    // The old Contents volume is kept whole in the run's journal.
    int16_t fd = RunCreateFile(file);
    if (fd == -1)
        CannotOpen();
    return fd;
}

static bool IsContentsKey(const char *key, int16_t len) {
    int16_t want = static_cast<int16_t>(std::strlen(CONTENTS_SYMBOL));
    return len == want &&
           node_key_order(reinterpret_cast<const uint8_t *>(key), len,
                          reinterpret_cast<const uint8_t *>(CONTENTS_SYMBOL), want) == 0;
}

bool HlpIsContentsSymbol(const char *symbol) {
    size_t len = std::strlen(symbol);
    return len <= HLP_MAX_SYMBOL && IsContentsKey(symbol, static_cast<int16_t>(len));
}

// Takes the body of one "Contents" topic (its volume open); false when it
// could not.
using TopicSink = bool (*)(Hlp *hlp, const HlpLocation *loc, void *to);

// Hands the body of every other volume's "Contents" topic to the sink, in
// index order.  A volume that cannot be opened is left out; false when the
// sink failed for a body.
static bool EachContentsTopic(Hlp *hlp, int16_t self, TopicSink sink, void *to) {
    uint32_t pointer = 0;
    int16_t len = static_cast<int16_t>(std::strlen(CONTENTS_SYMBOL));
    if (XBtreeSearch(hlp->index, CONTENTS_SYMBOL, len, BTREE_EXACT, &pointer) != 1)
        return true;
    bool whole = true;
    char key[NODE_KEY_MAX + 1];
    int16_t keyLen = 0;
    do {
        HlpLocation loc;
        SplitDataPtr(pointer, &loc.offset, &loc.volume, &loc.flagB, &loc.flagA);
        if (loc.flagA != 0 || loc.volume == self)
            continue;
        bool wasOpen = loc.volume < hlp->volCount && hlp->volumes[loc.volume].handle != -1;
        if (HlpOpenVol(hlp, loc.volume, 0) != -1 && !sink(hlp, &loc, to))
            whole = false;
        if (!wasOpen)
            HlpCloseVol(hlp, loc.volume);
    } while (BtreeNext(hlp->index, key, &keyLen, &pointer) == 1 && IsContentsKey(key, keyLen));
    return whole;
}

static bool AppendToFile(Hlp *hlp, const HlpLocation *loc, void *to) {
    return HlpDumpTopic(*static_cast<int16_t *>(to), hlp, loc) == 0;
}

// Fewer than 65,535 bytes in all, or it fails.
static bool AppendToBytes(Hlp *hlp, const HlpLocation *loc, void *to) {
    std::string *bytes = static_cast<std::string *>(to);
    int16_t src = HlpOpenVol(hlp, loc->volume, 0);
    uint32_t start = 0, length = 0;
    HlpTopicBody(src, loc->offset, &start, &length);
    if (length == 0)
        return true;
    if (bytes->size() + length >= 0xFFFF)
        return false;
    size_t at = bytes->size();
    bytes->resize(at + length);
    return ReadAt(src, start, reinterpret_cast<uint8_t *>(&(*bytes)[at]),
                  static_cast<uint16_t>(length)) == length;
}

// True when the Contents volume's file already holds what a rebuild would
// write: its header and the bodies, gathered in memory.
static bool ContentsUnchanged(Hlp *hlp, int16_t volume) {
    uint8_t header[HLP_HEADER_MAX];
    uint16_t n =
        HlpHeaderRecord(header, CONTENTS_SYMBOL, static_cast<int16_t>(std::strlen(CONTENTS_SYMBOL)),
                        1, CONTENTS_SYMBOL, 0);
    std::string bytes(reinterpret_cast<const char *>(header), n);
    return n > 0 && EachContentsTopic(hlp, volume, AppendToBytes, &bytes) &&
           HlpFileHolds(hlp->volumes[volume].file, bytes);
}

int16_t CreateContents(Hlp *hlp) {
    hlp->changed = 1;
    // The index's changed blocks go to its file first, so that the sync of
    // the journal before the Contents volume is made again takes their
    // originals along, and closing the index needs no sync of its own.  A
    // header that could not be written stays changed: the close tries it
    // again and says so.
    if (hlp->index != nullptr)
        BtreeSave(hlp->index);
    char none[HLP_NAME_SIZE] = "";
    int16_t volume = HlpLookupVol(hlp, CONTENTS_SYMBOL, none);
    // A file that holds its bytes already is left alone: nothing to write,
    // nothing to make durable.
    if (volume != -1 && ContentsUnchanged(hlp, volume))
        return HlpVolWrite(hlp) == 0 ? 0 : 2;
    int16_t fd = volume == -1 ? NewContentsVolume(hlp, &volume) : RenewContentsVolume(hlp, volume);
    if (fd == -1)
        return 1;
    bool written = HlpWriteTopic(fd, 0, CONTENTS_SYMBOL, 1, CONTENTS_SYMBOL, 0) == 0 &&
                   EachContentsTopic(hlp, volume, AppendToFile, &fd);
    if (FileClose(fd) != 0)
        written = false;
    if (HlpVolWrite(hlp) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "Unable to write Contents volume\n");
    return written ? 0 : 2;
}
