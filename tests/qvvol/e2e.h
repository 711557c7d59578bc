// End-to-end test support for the volume manager: a scratch directory per
// test, running the built qvvol in it (headless), and a check that the
// help index, the volume table and the volumes agree with each other.  The
// file, record and scratch helpers of tests/support are part of it.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "btree/btree.h"
#include "btree/check.h"
#include "help/hlp.h"
#include "support/files.h"
#include "support/records.h"
#include "support/scratch.h"

namespace e2e {

using namespace support;

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string Bin(const char *name) {
    const char *bin = std::getenv("QV_BIN");
    return std::string(bin ? bin : QV_BINARY_DIR) + "/" + name;
}

class Scratch : public ::testing::Test {
protected:
    std::string dir;    // host path
    std::string dosDir; // its DOS name

    void SetUp() override {
        dir = MakeScratchDir("/tmp/qvtestXXXXXX");
        ASSERT_FALSE(dir.empty());
        dosDir = DosName(dir);
    }
    void TearDown() override {
        RemoveScratchDir(dir);
        std::filesystem::remove(dir + ".out");
        std::filesystem::remove(dir + ".err");
    }

    std::string Path(const std::string &name) const { return dir + "/" + name; }
    std::string Dos(const std::string &name) const { return DosName(dir + "/" + name); }
    // The file name of a volume table line (the whole line without "=").
    static std::string TableFile(const std::string &line) {
        size_t eq = line.find('=');
        return eq == std::string::npos ? line : line.substr(eq + 1);
    }
    // The host path of a volume's DOS name below the scratch directory or
    // on drive D: (the scratch directory's "d"); empty for any other.
    std::string VolumeHostPath(const std::string &dos) const {
        std::string rest;
        if (dos.rfind(dosDir + "\\", 0) == 0)
            rest = dir + "/" + dos.substr(dosDir.size() + 1);
        else if (dos.rfind("D:\\", 0) == 0)
            rest = dir + "/d/" + dos.substr(3);
        else
            return "";
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return rest;
    }
    void Write(const std::string &name, const std::string &bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        Spit(Path(name), bytes);
    }
    std::string Read(const std::string &name) const { return Slurp(Path(name)); }
    bool Exists(const std::string &name) const { return std::filesystem::exists(Path(name)); }
    // Every file under the scratch directory with its bytes, for checks that
    // a run changed nothing.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                files[std::filesystem::relative(e.path(), dir).string()] = Slurp(e.path().string());
        return files;
    }
    // The scratch directory made to hold the files of a Snapshot and
    // nothing else.
    void Restore(const std::map<std::string, std::string> &files) const {
        for (const auto &e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove_all(e.path());
        for (const auto &[name, bytes] : files)
            Write(name, bytes);
    }

    // Runs the built program in the scratch directory with C: the host
    // root, no scripted keys and the screen as screen says (the headless one
    // by default), under wrapper when one is given.
    Result Program(const std::string &name, const std::vector<std::string> &args,
                   const std::string &env = "", const std::string &screen = "QV_SCREEN=headless",
                   const std::string &wrapper = "") const {
        std::string cmd = "cd " + Quote(dir) + " && env -u QV_DRIVES -u QV_KEYS -u QV_KEYFILE " +
                          screen + " " + env + " " + wrapper + " " + Quote(Bin(name.c_str()));
        for (const std::string &a : args)
            cmd += " " + Quote(a);
        return Shell(cmd, " </dev/null");
    }
    // Runs the shell command with its standard output and error into files
    // beside the scratch directory (input as given after them): its exit
    // status and both outputs.
    Result Shell(const std::string &cmd, const std::string &input = "") const {
        std::string whole = cmd + " >" + Quote(dir + ".out") + " 2>" + Quote(dir + ".err") + input;
        Result r;
        int rc = std::system(whole.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(dir + ".out");
        r.err = Slurp(dir + ".err");
        return r;
    }
    Result Qvvol(const std::vector<std::string> &args, const std::string &env = "") const {
        return Program("qvvol", args, env);
    }

    // The banner (standard output) and, for a new database, the line that
    // announces it (standard error), with the index's name as the host
    // knows it: a new file takes the upper-case name, below the working
    // directory (the scratch directory) a relative one.
    std::string Banner() const {
        return "Quorvane Volume Manager 1.0\n"
               "Help volumes and index for the Quorvane hypertext help system\n";
    }
    std::string Creating(const std::string &index = "help") const {
        std::string name = index;
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "Creating index " + name + ".QVX\n";
    }

    // Checks that the database index/table/volumes agree: the index is a
    // sound B-tree and holds exactly one entry for each header in the
    // volumes the table lists, with that topic's pointer.
    std::vector<Entry> CheckDatabase(const std::string &index = "HELP") const {
        BTREECHECK check;
        EXPECT_EQ(BtreeCheckFile(Path(index + ".QVX").c_str(), &check), 1) << check.message;
        std::vector<std::string> table = TableLines(Read(index + ".QVV"));
        std::vector<Entry> expected;
        for (size_t k = 0; k < table.size(); k++) {
            std::string line = table[k];
            if (line.empty())
                continue;
            std::string file =
                line.substr(line.find('=') == std::string::npos ? 0 : line.find('=') + 1);
            std::string leaf = file.substr(file.rfind('\\') + 1);
            if (!std::filesystem::exists(Path(leaf)))
                continue;
            std::vector<Entry> h = VolumeHeaders(Read(leaf), static_cast<int16_t>(k));
            expected.insert(expected.end(), h.begin(), h.end());
        }
        SortEntries(&expected);
        std::vector<Entry> actual = IndexEntries(Path(index + ".QVX"));
        EXPECT_EQ(actual, expected);
        return actual;
    }
};

} // namespace e2e
