// A scratch help database for the reading, lookup and Contents tests: a
// temporary directory as the working directory, a new database in it,
// volumes made from bytes, index entries, and the screen seen at each key
// read (menus are gone once they return).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/menu.h"
#include "help/hlp.h"
#include "help/xbtree.h"
#include "keys/key.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "screen/err.h"
#include "support/files.h"
#include "support/records.h"
#include "support/scratch.h"
#include "util/file.h"
#include "util/memapi.h"

namespace xbt {

using namespace support;

// Fifteen characters long: tests that patch single bytes of a header find them through
// HlpHeaderSize(1, 15), so another length here moves those offsets.
inline const std::string SRC = "C:\\DOCS\\SRC.TXT";

// One entry for each call of the hook, oldest first. SetUp empties the list, so tests take an
// empty one as proof that no menu waited for a key.
inline std::vector<std::vector<std::string>> screens;
inline void SnapScreen(uint8_t, uint8_t) {
    std::vector<std::string> rows;
    // The row count must match the 25 rows SetUp gives HeadlessStart.
    for (int16_t r = 0; r < 25; r++)
        rows.push_back(HeadlessRowText(r));
    screens.push_back(rows);
}

// The switches are globals that outlive a test, so they are cleared on both sides of each one;
// tests also call this between passes that need different settings.
inline void ResetSwitches() {
    hlpIgnoreEndOfTopic = displayHlpTopic = displayHlpSubTopic = displayHlpTitleFilename = 0;
}

class Database : public ::testing::Test {
protected:
    std::string dir, oldCwd;
    Hlp *hlp = nullptr;
    KeyHooks keepHooks{};
    int32_t keepPause = 0;

    void SetUp() override {
        dir = MakeScratchDir("/tmp/xbtreeXXXXXX");
        ASSERT_FALSE(dir.empty());
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        unsetenv("QV_DRIVES");
        HostFsReset();
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        keepPause = errPauseLen;
        errPauseLen = -1;
        // The whole set is kept before one hook is replaced, so TearDown can put it back in one
        // assignment.
        keepHooks = keyHooks;
        keyHooks.journalRecord = SnapScreen;
        hlpTopicChooser = MenuChooseTopic;
        screens.clear();
        ResetSwitches();
        // Whatever HlpCreate prints is caught and dropped, keeping it out of the test log.
        testing::internal::CaptureStdout();
        hlp = HlpCreate("help");
        testing::internal::GetCapturedStdout();
        ASSERT_NE(hlp, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an assertion ended SetUp early, so there may be no database to
        // close.
        if (hlp != nullptr)
            HlpClose(hlp);
        ResetSwitches();
        keyHooks = keepHooks;
        errPauseLen = keepPause;
        HeadlessReset();
        // Leaves the scratch directory before it is removed below.
        std::filesystem::current_path(oldCwd);
        HostFsReset();
        RemoveScratchDir(dir);
    }

    std::string Dos(const std::string &name) const { return DosName(dir + "/" + name); }
    std::string Read(const std::string &name) const { return Slurp(dir + "/" + name); }
    bool Exists(const std::string &name) const { return std::filesystem::exists(dir + "/" + name); }
    // A volume file with these bytes, entered in the table.
    int16_t AddVolume(const std::string &symbol, const std::string &bytes) {
        // Symbol "beta" gives the host file BETA.QVD, while the table gets the symbol as spelt by
        // the caller.
        Spit(dir + "/" + Upper(symbol) + ".QVD", bytes);
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", Upper(symbol).c_str());
        FileParse(file);
        return HlpAddVol(hlp, symbol.c_str(), file);
    }
    void Insert(const std::string &key, uint32_t pointer) {
        // The key length leaves out the NUL: "Solo" goes in with 4. A failed assertion leaves only
        // this helper; the calling test runs on.
        ASSERT_EQ(BtreeInsert(hlp->index, key.c_str(), static_cast<int16_t>(key.size()), pointer),
                  1);
    }
    bool AnyOpen() const {
        // A handle of -1 marks a closed volume.
        for (uint16_t i = 0; i < hlp->volCount; i++)
            if (hlp->volumes[i].handle != -1)
                return true;
        return false;
    }
};

} // namespace xbt
