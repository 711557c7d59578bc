// Fuzz target: arbitrary bytes as the rollback journal (.QVJ) beside a
// small help database, put back as the next run of the volume manager
// does.  Drive C: is the scratch directory and no other drive is mapped;
// the journal reader follows only names with a drive letter, so whatever
// names a journal holds, nothing outside the directory is reached.  (The
// current directory stays: libFuzzer's corpus paths may be relative.)
// JournalRecover must end, put back or refuse, never crash, leave no
// journal when it reports the run put back, and change nothing of the
// database when it finds the journal untrustworthy.  A file in another
// directory (OUT\KEEP) is no file of the database: it must stay byte for
// byte as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/hostfs.h"
#include "scratch.h"
#include "util/journal.h"

namespace {

const std::string &Root() {
    static const std::string root = [] {
        std::string journal = FuzzScratchFile("HELP.QVJ");
        std::string dir = journal.substr(0, journal.rfind('/'));
        setenv("QV_DRIVES", ("C=" + dir).c_str(), 1);
        HostFsReset();
        return dir;
    }();
    return root;
}

const uint8_t KEEP[] = "the user's own";

bool KeepIsAsItWas() {
    FILE *f = std::fopen((Root() + "/OUT/KEEP").c_str(), "rb");
    if (f == nullptr)
        return false;
    uint8_t buf[sizeof KEEP] = {};
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return n == sizeof KEEP - 1 && std::memcmp(buf, KEEP, n) == 0;
}

// The database the journal is beside: its files as a run would find them.
const uint8_t INDEX[64] = {0x60, 0x02, 0, 0, 0x20, 0, 0, 0, 0, 0, 0x14, 0};
const uint8_t VOLUME[] = "\x05Hello\x05";

bool FileIs(const std::string &path, const uint8_t *bytes, size_t size) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::string held(size + 1, '\0');
    size_t n = std::fread(held.data(), 1, held.size(), f);
    std::fclose(f);
    return n == size && std::memcmp(held.data(), bytes, size) == 0;
}

bool DatabaseIsAsItWas() {
    return FileIs(Root() + "/HELP.QVX", INDEX, sizeof INDEX) &&
           FileIs(Root() + "/ONE.QVD", VOLUME, sizeof VOLUME - 1);
}

void Files() {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(Root(), ec))
        std::filesystem::remove_all(e.path(), ec);
    FuzzWriteFile(Root() + "/HELP.QVX", INDEX, sizeof INDEX);
    FuzzWriteFile(Root() + "/ONE.QVD", VOLUME, sizeof VOLUME - 1);
    std::filesystem::create_directories(Root() + "/OUT", ec);
    FuzzWriteFile(Root() + "/OUT/KEEP", KEEP, sizeof KEEP - 1);
    HostFsReset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Files();
    if (!FuzzWriteFile(Root() + "/HELP.QVJ", data, size))
        return 0;
    HostFsReset();
    int16_t r = JournalRecover("C:\\HELP.QVJ");
    if (r < -2 || r > 1)
        std::abort();
    // A journal that cannot be trusted changes nothing of the database.
    if (r == -2 && !DatabaseIsAsItWas())
        std::abort();
    if (r == 1 && std::filesystem::exists(Root() + "/HELP.QVJ"))
        std::abort();
    if (!KeepIsAsItWas())
        std::abort();
    return 0;
}
