// The key sources that stand in for a keyboard: the queue that tests push
// key pairs into, and the scripted keys of QV_KEYS or QV_KEYFILE.  The
// script is read once, at the first key request; HeadlessStart empties
// both and stops the script from being read.  The grid side of the
// headless screen (cells, cursor, sleeps) lives in vio.cpp.
#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/keyseq.h"
#include "platform/vio.h"

namespace {

// A queued key, or (idle above 0) that many "no key" answers to peeks.
// A resize (rows above 0) is done when the key is first reached.
struct KeyPair {
    uint8_t ch, scan;
    uint16_t idle = 0;
    int16_t rows = 0, cols = 0;
};

// Keys are taken from pos on; a list is emptied once it is used up.
struct KeyList {
    std::vector<KeyPair> keys;
    size_t pos = 0;
};

constinit KeyList queued;
constinit KeyList scripted;
constinit bool scriptRead = false;

constexpr long maxKeyFile = 1 << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Appends the keys of a comma list (line ends ignored, blanks around names
// ignored, empty names skipped) to out.  Names that name no key are
// skipped and returned; with stopAtBad the list ends at the first of them.
std::vector<std::string> parseList(const char *text, size_t len, std::vector<KeyPair> *out,
                                   bool stopAtBad) {
    std::vector<std::string> bad;
    std::string name;
    for (size_t i = 0; i <= len; i++) {
        char c = i < len ? text[i] : ',';
        if (c == '\r' || c == '\n')
            continue;
        if (c != ',') {
            name.push_back(c);
            continue;
        }
        size_t a = 0, b = name.size();
        while (a < b && isBlank(name[a]))
            a++;
        while (b > a && isBlank(name[b - 1]))
            b--;
        if (a < b) {
            KeyPair k{};
            if (KeySeqByName(name.data() + a, b - a, &k.ch, &k.scan)) {
                out->push_back(k);
            } else {
                bad.push_back(name.substr(a, b - a));
                if (stopAtBad)
                    break;
            }
        }
        name.clear();
    }
    return bad;
}

bool readFile(const char *path, std::string *text) {
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text->size() < static_cast<size_t>(maxKeyFile))
        text->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Reads QV_KEYS, or else the file QV_KEYFILE names.  A name that is no key
// is reported on standard error and skipped.
void readScript() {
    if (scriptRead)
        return;
    scriptRead = true;
    const char *keys = getenv("QV_KEYS");
    const char *file = getenv("QV_KEYFILE");
    std::string text;
    const char *source = "QV_KEYS";
    if (keys) {
        text = keys;
    } else if (file && *file) {
        source = "QV_KEYFILE";
        if (!readFile(file, &text)) {
            fprintf(stderr, "QV_KEYFILE: cannot read %s\n", file);
            return;
        }
    }
    for (const std::string &bad : parseList(text.data(), text.size(), &scripted.keys, false))
        fprintf(stderr, "%s: no key is named \"%s\"\n", source, bad.c_str());
}

void advance(KeyList *l) {
    if (++l->pos == l->keys.size()) {
        l->keys.clear();
        l->pos = 0;
    }
}

// The next entry of a list: a key (passing over "no key" answers when
// reading), or one "no key" answer used up by a peek.
HeadlessNext take(KeyList *l, KeyPair *k, bool remove) {
    while (remove && l->pos < l->keys.size() && l->keys[l->pos].idle > 0)
        advance(l);
    if (l->pos >= l->keys.size())
        return HEADLESS_NONE;
    KeyPair &front = l->keys[l->pos];
    if (front.idle > 0) {
        if (--front.idle == 0)
            advance(l);
        return HEADLESS_IDLE;
    }
    if (front.rows > 0) {
        VioHeadlessResize(front.rows, front.cols);
        front.rows = 0;
    }
    *k = front;
    if (remove)
        advance(l);
    return HEADLESS_KEY;
}

} // namespace

void HeadlessPushResize(int16_t rows, int16_t cols) {
    KeyPair k{0, VIO_SCAN_RESIZED};
    k.rows = rows < 1 ? 1 : rows;
    k.cols = cols;
    queued.keys.push_back(k);
}

void HeadlessStart(int16_t rows, int16_t cols, int16_t adapterType) {
    VioHeadlessStart(rows, cols, adapterType);
    queued = KeyList{};
    scripted = KeyList{};
    scriptRead = true;
}

void HeadlessReset() {
    HeadlessStart(25, 80, 1);
}

void HeadlessPushKey(uint8_t ch, uint8_t scan) {
    queued.keys.push_back(KeyPair{ch, scan, 0});
}

void HeadlessPushIdle(int16_t n) {
    if (n > 0)
        queued.keys.push_back(KeyPair{0, 0, static_cast<uint16_t>(n)});
}

int16_t HeadlessPushKeyNames(const char *list) {
    if (!list)
        return 0;
    return parseList(list, strlen(list), &queued.keys, true).empty() ? 0 : -1;
}

bool HeadlessKeysExhausted() {
    readScript();
    return queued.pos >= queued.keys.size() && scripted.pos >= scripted.keys.size();
}

HeadlessNext HeadlessNextKey(uint8_t *ch, uint8_t *scan, uint16_t *shift, bool remove) {
    readScript();
    KeyPair k{};
    HeadlessNext r = take(&queued, &k, remove);
    if (r == HEADLESS_NONE)
        r = take(&scripted, &k, remove);
    if (r == HEADLESS_KEY) {
        *ch = k.ch;
        *scan = k.scan;
        *shift = KeySeqShiftOf(k.ch, k.scan);
    }
    return r;
}

bool HeadlessKeyByName(const char *name, uint8_t *ch, uint8_t *scan) {
    return name && KeySeqByName(name, strlen(name), ch, scan);
}
