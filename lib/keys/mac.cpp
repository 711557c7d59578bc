// MAC: the playback stack and keyboard macros (see mac.h).  KeyGet reaches
// the recorder and the player through keyHooks (KeyInstallHooks).
#include "keys/mac.h"

#include "platform/api.h"
#include "util/memapi.h"

int16_t macRecording = 0;
uint8_t *macPtr = nullptr;
int16_t macCount = 0;
int16_t macSize = 0;

namespace {

constexpr int16_t KEY_ERROR_FULL = 2;
constexpr int16_t KEY_ERROR_RECURSION = 3;

bool playing(const uint8_t *buffer) {
    for (const KeySource *s = stackHead; s != nullptr; s = s->prev)
        if (s->kind == KEY_SOURCE_MACRO && s->keys == buffer)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- the playback stack

bool KeySourcePush(const KeySource &source) {
    KeySource *s = static_cast<KeySource *>(MemMalloc(sizeof(KeySource)));
    if (s == nullptr)
        return false;
    *s = source;
    s->prev = stackHead;
    stackHead = s;
    key_flag = s->kind;
    return true;
}

void KeySourcePop() {
    KeySource *top = stackHead;
    if (top != nullptr) {
        stackHead = top->prev;
        MemFree(top);
    }
    key_flag = stackHead != nullptr ? stackHead->kind : 0;
}

// Nothing can reach a journal once its record is gone, so its file is
// closed with it.
void KeySourceClear() {
    while (stackHead != nullptr) {
        if (stackHead->kind == KEY_SOURCE_JOURNAL)
            DOSCLOSE(stackHead->file);
        KeySourcePop();
    }
    key_flag = 0;
}

// ---------------------------------------------------------------- recording

void MacStartRecord(uint8_t *buffer, int16_t size) {
    macPtr = buffer;
    macSize = size;
    macCount = 0;
    macRecording = 1;
}

// A key that does not fit is not stored; the recording ends at the key
// that leaves no room for another one (for an even size: the one that
// fills the buffer).
void MacRecord(uint8_t character, uint8_t scan) {
    if (macRecording == 0)
        return;
    if (macPtr != nullptr && macCount + 2 <= macSize) {
        *macPtr++ = scan;
        *macPtr++ = character;
        macCount = static_cast<int16_t>(macCount + 2);
    }
    if (macPtr == nullptr || macCount + 2 > macSize) {
        macRecording = 0;
        macCount = 0;
        key_error = KEY_ERROR_FULL;
    }
}

int16_t MacStopRecord() {
    macRecording = 0;
    return macCount;
}

void MacUnRecord() {
    if (macCount < 2)
        return;
    macPtr -= 2;
    macCount = static_cast<int16_t>(macCount - 2);
}

// ---------------------------------------------------------------- playback

void MacPlay(uint8_t *buffer, int16_t length) {
    if (playing(buffer)) {
        key_error = KEY_ERROR_RECURSION;
        KeySourceClear();
        return;
    }
    if (buffer == nullptr || length < 2)
        return;
    KeySourcePush(
        KeySource{KEY_SOURCE_MACRO, buffer, -1, 0, 0, static_cast<uint16_t>(length & ~1), nullptr});
}

void MacKeyGet(uint8_t *character, uint8_t *scan) {
    KeySource *top = stackHead;
    if (top == nullptr || top->kind != KEY_SOURCE_MACRO) { // not ours to play
        *character = 0;
        *scan = 0;
        key_flag = top != nullptr ? top->kind : 0;
        return;
    }
    *scan = top->keys[top->pos];
    *character = top->keys[top->pos + 1];
    top->pos = static_cast<uint16_t>(top->pos + 2);
    if (top->pos >= top->len)
        KeySourcePop();
}
