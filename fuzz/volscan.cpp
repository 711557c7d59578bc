// Fuzz target: arbitrary bytes walked as a volume file record by record,
// as qvcheck and qvview --search walk them, with the phrases of every text
// line.  Every record must lie inside the bytes and move the walk on; a
// damaged one ends it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "viewer/hlptext.h"
#include "help/volscan.h"

static bool Inside(const char *p, size_t n, const uint8_t *data, size_t size) {
    const char *begin = reinterpret_cast<const char *>(data);
    return p >= begin && p + n <= begin + size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    HlpRecord rec;
    size_t phrases = 0;
    for (uint32_t pos = 0; HlpRecordAt(bytes, size, pos, &rec); pos += rec.size) {
        if (rec.kind == HLP_REC_DAMAGED)
            break;
        if (rec.size == 0 || pos + rec.size > size)
            std::abort();
        if (rec.kind == HLP_REC_TEXT) {
            if (!Inside(rec.text, rec.textLen, data, size))
                std::abort();
            HlpEachPhrase(
                rec.text, rec.textLen,
                [](void *ctx, const HlpPhraseText &p) {
                    if (p.writtenLen < 0 || p.volumeLen < 0 || p.topicLen < 0 ||
                        p.volumeLen + p.topicLen > p.writtenLen)
                        std::abort();
                    ++*static_cast<size_t *>(ctx);
                },
                &phrases);
        }
        if (rec.kind == HLP_REC_HEADER && (!Inside(rec.symbol, rec.symbolLen, data, size) ||
                                           !Inside(rec.source, rec.sourceLen, data, size)))
            std::abort();
    }
    return 0;
}
