// Fuzz target: arbitrary bytes as a keystroke journal.  The bytes are
// written to a scratch file and played through KeyGet on a headless screen
// (waits skipped) with the editor's function table and a command hook in
// place, so that every token takes its road: keys, messages of every kind
// and size, pause, delay, restore and function names.  The messages left
// on the screen are taken off at the end; the screen must then be as it
// was, and nothing may stay on the playback stack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "keys/jou.h"
#include "keys/key.h"
#include "keys/mac.h"
#include "keys/zkkb.h"
#include "platform/headless.h"
#include "scratch.h"

namespace {

int commands = 0;
void Command(int16_t) {
    commands++;
}

void Start() {
    static bool started = false;
    if (!started) {
        init_zk_kb();
        journalCommandHook = Command;
        started = true;
    }
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    journalDelay = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string name = FuzzScratchFile("FUZZ.JOU");
    if (!FuzzWriteFile(name, data, size))
        return 0;

    Start();
    const std::string before = HeadlessRowText(0) + HeadlessRowText(24);
    if (KeyJournalPlay(name.c_str(), 0) != 1)
        std::abort();
    // Every key read consumes at least one byte of the file.
    for (size_t keys = 0; key_flag == KEY_SOURCE_JOURNAL; keys++) {
        if (keys > size + 1)
            std::abort();
        uint8_t scan;
        KeyGet(&scan);
    }
    if (stackHead != nullptr)
        std::abort();
    while (journalPopUps != nullptr)
        journalPopUps = PopUpRemove(journalPopUps);
    if (HeadlessRowText(0) + HeadlessRowText(24) != before)
        std::abort();
    return 0;
}
