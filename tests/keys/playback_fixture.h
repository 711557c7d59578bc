// A fixture for the playback sources: a fresh 25 x 80 headless screen with
// waits skipped (and counted), the playback stack, both recorders and the
// message stack emptied before and after every test, and a scratch
// directory for journal files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "keys/jou.h"
#include "keys/key.h"
#include "keys/mac.h"
#include "keys/popup.h"
#include "platform/headless.h"
#include "platform/seam.h"
#include "support/scratch.h"

using KeyPair = std::pair<uint8_t, uint8_t>;
using KeyPairs = std::vector<KeyPair>;

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        Clear();
        std::string dir = support::MakeScratchDir("/tmp/qv-journal-XXXXXX");
        ASSERT_FALSE(dir.empty());
        dir_ = dir;
    }
    void TearDown() override {
        Clear();
        support::RemoveScratchDir(dir_.string());
    }
    static void Clear() {
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        while (journalPopUps != nullptr)
            journalPopUps = PopUpRemove(journalPopUps);
        KeyJournalStop();
        KeySourceClear();
        MacStopRecord();
        KeyInstallHooks();
        key_flag = 0;
        key_error = 0;
        journalDelay = 0;
        journalColumn = 0;
        journalCommandHook = nullptr;
        popUpGetKey = KeyGetPC;
        SeamReset();
    }

    std::string Path(const std::string &leaf) const { return (dir_ / leaf).string(); }

    std::string Write(const std::string &leaf, const std::string &bytes) const {
        std::string name = Path(leaf);
        FILE *f = std::fopen(name.c_str(), "wb");
        EXPECT_NE(f, nullptr) << name;
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return name;
    }

    std::string Read(const std::string &leaf) const {
        std::string bytes;
        FILE *f = std::fopen(Path(leaf).c_str(), "rb");
        EXPECT_NE(f, nullptr) << leaf;
        if (f == nullptr)
            return bytes;
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<char>(c));
        std::fclose(f);
        return bytes;
    }

    static KeyPair Get() {
        uint8_t scan = 0;
        uint8_t ch = static_cast<uint8_t>(KeyGet(&scan));
        return {ch, scan};
    }

    // Plays the journal text through KeyGet while it stays the source; the
    // keys delivered, the (0, 0) of its end included.  At most limit keys.
    KeyPairs Play(const std::string &text, size_t limit = 1000) {
        EXPECT_EQ(KeyJournalPlay(Write("PLAY.JOU", text).c_str(), 0), 1);
        KeyPairs keys;
        while (key_flag == KEY_SOURCE_JOURNAL && keys.size() < limit)
            keys.push_back(Get());
        return keys;
    }

    std::filesystem::path dir_;
};
