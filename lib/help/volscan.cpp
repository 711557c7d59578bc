// VOLSCAN: reading a volume whole or in pieces and walking its records
// (see volscan.h).
#include "help/volscan.h"

#include "platform/api.h"
#include "platform/bytes.h"
#include "util/file.h"

namespace {

bool Damaged(uint32_t offset, HlpRecord *rec) {
    *rec = HlpRecord{};
    rec->kind = HLP_REC_DAMAGED;
    rec->offset = offset;
    return true;
}

// A header at pos (its marker and K read already): its fields, when whole.
bool Header(const uint8_t *b, size_t n, size_t pos, HlpRecord *rec) {
    size_t r = get2(b + pos + 2);
    if (r < 6 || pos + r + 8 > n)
        return Damaged(static_cast<uint32_t>(pos), rec);
    size_t s = b[pos + 4];
    size_t f = s + 6 <= r ? b[pos + 5 + s] : 0;
    uint8_t k = b[pos + 1];
    if (s + f + 6 != r || get2(b + pos + r + 4) != r || b[pos + r + 6] != k ||
        b[pos + r + 7] != HLP_MARK)
        return Damaged(static_cast<uint32_t>(pos), rec);
    rec->kind = HLP_REC_HEADER;
    rec->size = static_cast<uint32_t>(r + 8);
    rec->k = k;
    rec->symbol = reinterpret_cast<const char *>(b + pos + 5);
    rec->symbolLen = static_cast<uint8_t>(s);
    rec->source = reinterpret_cast<const char *>(b + pos + 6 + s);
    rec->sourceLen = static_cast<uint8_t>(f);
    rec->line = get4(b + pos + 6 + s + f);
    return true;
}

} // namespace

bool HlpRecordAt(const char *bytes, size_t n, uint32_t offset, HlpRecord *rec) {
    const auto *b = reinterpret_cast<const uint8_t *>(bytes);
    size_t pos = offset;
    if (pos >= n)
        return false;
    *rec = HlpRecord{};
    rec->offset = offset;
    if (b[pos] != HLP_MARK) {
        size_t len = b[pos];
        if (pos + len + 2 > n || b[pos + len + 1] != len)
            return Damaged(offset, rec);
        rec->kind = HLP_REC_TEXT;
        rec->size = static_cast<uint32_t>(len + 2);
        rec->text = bytes + pos + 1;
        rec->textLen = static_cast<uint8_t>(len);
        return true;
    }
    if (pos + 4 > n)
        return Damaged(offset, rec);
    uint8_t k = b[pos + 1];
    if (k == HLP_K_END) {
        if (b[pos + 2] != HLP_K_END || b[pos + 3] != HLP_MARK)
            return Damaged(offset, rec);
        rec->kind = HLP_REC_END;
        rec->size = 4;
        return true;
    }
    if (k != HLP_K_TOPIC && k != HLP_K_ALIAS)
        return Damaged(offset, rec);
    return Header(b, n, pos, rec);
}

bool HlpReadVolume(Hlp *hlp, int16_t volume, std::string *bytes) {
    bool wasOpen = volume >= 0 && volume < hlp->volCount && hlp->volumes[volume].handle != -1;
    int16_t fd = HlpOpenVol(hlp, volume, 0);
    if (fd == -1)
        return false;
    uint32_t size = 0;
    bool ok = DOSCHGFILEPTR(fd, 0, FILE_END, &size) == NO_ERROR && FileLseek(fd, 0, 0) == 0;
    bytes->resize(ok ? size : 0);
    for (uint32_t at = 0; ok && at < size;) {
        uint16_t want = size - at > 0x8000 ? 0x8000 : static_cast<uint16_t>(size - at);
        uint16_t got = FileRead(fd, &(*bytes)[at], want);
        ok = got != 0 && got != 0xFFFF;
        at += ok ? got : 0;
    }
    if (!wasOpen)
        HlpCloseVol(hlp, volume);
    return ok;
}

// ---------------------------------------------------------------- in pieces

namespace {

// A record takes at most this many bytes: a header's lengths are bytes,
// so even a damaged one is judged within them.
constexpr uint32_t RECORD_MOST = 2 * 255 + HLP_HEADER_FIXED;

// Reads from the file offset at on into w->bytes (after what it holds),
// up to a piece or the end of the file.
bool ReadPiece(HlpVolumeWalk *w, uint32_t at) {
    uint32_t want = w->size - at < w->piece ? w->size - at : w->piece;
    if (FileLseek(w->fd, static_cast<int32_t>(at), 0) != 0)
        return false;
    size_t held = w->bytes.size();
    w->bytes.resize(held + want);
    for (uint32_t done = 0; done < want;) {
        uint16_t ask = want - done > 0x8000 ? 0x8000 : static_cast<uint16_t>(want - done);
        uint16_t got = FileRead(w->fd, &w->bytes[held + done], ask);
        if (got == 0 || got == 0xFFFF)
            return false;
        done += got;
    }
    return true;
}

} // namespace

bool HlpWalkBegin(HlpVolumeWalk *w, int16_t fd, uint32_t piece) {
    w->fd = fd;
    w->start = 0;
    w->bytes.clear();
    w->piece = piece > RECORD_MOST ? piece : RECORD_MOST;
    w->failed = false;
    return DOSCHGFILEPTR(fd, 0, FILE_END, &w->size) == NO_ERROR;
}

bool HlpWalkRecord(HlpVolumeWalk *w, uint32_t offset, HlpRecord *rec) {
    if (w->failed || offset >= w->size)
        return false;
    uint32_t end = w->start + static_cast<uint32_t>(w->bytes.size());
    if (offset < w->start || offset > end) {
        w->bytes.clear();
        w->start = end = offset;
    }
    // Enough bytes past the offset for any record, unless the file ends.
    if (end < w->size && end - offset < RECORD_MOST) {
        w->bytes.erase(0, offset - w->start);
        w->start = offset;
        if (!ReadPiece(w, end)) {
            w->failed = true;
            return false;
        }
    }
    if (!HlpRecordAt(w->bytes.data(), w->bytes.size(), offset - w->start, rec))
        return false;
    rec->offset = offset;
    return true;
}
