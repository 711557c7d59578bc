// Fuzz target: arbitrary bytes as a keystroke journal.  The bytes are
// written to a scratch file and played through KeyGet on a headless screen
// (waits skipped) with the editor's function table and a command hook in
// place, so that every token takes its road: keys, messages of every kind
// and size, pause, delay, restore and function names.  Every other
// function run plays a two-key macro on top of the journal, which must
// resume after it.  The messages left on the screen are taken off at the
// end; the screen must then be as it was, and nothing may stay on the
// playback stack.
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
uint8_t macro[] = {0x32, 'm', 0x31, 'n'};
void Command(int16_t) {
    if (++commands % 2 == 0)
        MacPlay(macro, sizeof macro);
}

void Start() {
    static bool started = false;
    if (!started) {
        init_zk_kb();
        KeyInstallHooks();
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
    // Every key read consumes at least one byte of the file, or is one of
    // the two keys of a macro that a function token (at least three bytes)
    // started.
    for (size_t keys = 0; stackHead != nullptr; keys++) {
        if (keys > 2 * size + 1 || key_flag == 0)
            std::abort();
        uint8_t scan;
        KeyGet(&scan);
    }
    if (key_flag != 0)
        std::abort();
    while (journalPopUps != nullptr)
        journalPopUps = PopUpRemove(journalPopUps);
    if (HeadlessRowText(0) + HeadlessRowText(24) != before)
        std::abort();
    return 0;
}
