// Byte damage: every byte of a small golden database (its index, volume
// table, volumes and Contents volume) set to 0x00, to 0xFF and xor 0x55,
// one byte at a time.  On each damaged copy every topic of the golden
// database is looked up and read in process, and on a sample /D and /B run
// in a forked child.  Nothing may crash or hang (the sanitizer build checks
// every read), no lookup may deliver another topic's text without a
// message; no /D may change a database whose index the B-tree checker
// finds damaged, and a /B on one either changes nothing or leaves the
// damage where it was (it reads only the blocks it needs).
//
// The sanitizer build runs a sample (every byte of the index header, every
// STRIDE-th byte elsewhere); QV_DAMAGE_FULL=1 runs every byte there too
// (the script scripts/damage-sweep.sh).  The outcomes are printed as a
// table.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "btree/buf.h"
#include "btree/check.h"
#include "help/hlp.h"
#include "help/xbtree.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "qvvol/e2e.h"
#include "screen/err.h"
#include "support/child.h"
#include "util/damage.h"

int qvvol_main(int argc, char **argv);

using namespace e2e;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// A child of a sanitized process costs some 30 ms: a sample.
constexpr size_t STRIDE = 5;     // lookups: every 5th byte past the index header
constexpr size_t RUN_STRIDE = 9; // /D and /B: every 9th case of those
#else
constexpr size_t STRIDE = 1, RUN_STRIDE = 1; // every case (some seconds)
#endif

// A topic of the golden database: its volume's symbol and its lines.
struct Topic {
    std::string volume, symbol;
    std::vector<std::string> lines;
};

int messages = 0;
void CountMessage() {
    messages++;
}

enum Outcome { CORRECT, CLEAN_ERROR, SILENT_MISS, SILENT_WRONG, OTHER_TOPIC, OUTCOMES };
const char *const kOutcomeNames[OUTCOMES] = {"correct", "clean error", "silent not found",
                                             "silent wrong text", "another topic's text"};

class Damage : public Scratch {
protected:
    std::vector<std::string> files = {"HELP.QVX", "HELP.QVV", "ONE.QVD", "TWO.QVD", "CTS00000.QVD"};
    std::map<std::string, std::string> golden;
    std::vector<Topic> topics;
    std::string oldCwd, drives;

    void SetUp() override {
        Scratch::SetUp();
        // A thousand runs, each making its files durable: on a memory file
        // system when there is one.
        char tmpl[] = "/dev/shm/qvdamageXXXXXX";
        if (std::filesystem::is_directory("/dev/shm") && mkdtemp(tmpl) != nullptr) {
            std::filesystem::remove_all(dir);
            dir = tmpl;
            dosDir = DosName(dir);
        }
        Write("one.txt", "+++ Alpha\n+++ Al\nalpha one\nalpha two\n---\n+++ Beta\nbeta\n---\n"
                         "+++ Contents\nfrom one\n---\n");
        Write("two.txt", "+++ Gamma\ngamma\n\n---\n+++ Delta\ndelta\n---\n+++ Contents\nfrom two\n"
                         "---\n");
        // Drive C: is the scratch directory: whatever name a damaged table
        // holds, no run can reach a file outside it.
        drives = "C=" + dir;
        ASSERT_EQ(Qvvol({"help", "one=one.qvd", "one.txt", "/B"}, "QV_DRIVES=" + drives).status, 0);
        ASSERT_EQ(Qvvol({"help", "two=two.qvd", "two.txt", "/B"}, "QV_DRIVES=" + drives).status, 0);
        for (const std::string &f : files)
            golden[f] = Read(f);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        setenv("QV_DRIVES", drives.c_str(), 1);
        HostFsReset();
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        errPauseLen = -1;
        errBeepFlag = 0;
        errWaitHook = CountMessage;
        const std::vector<std::pair<std::string, std::string>> known = {
            {"one", "Alpha"}, {"one", "Al"},    {"one", "Beta"},     {"one", "Contents"},
            {"two", "Gamma"}, {"two", "Delta"}, {"two", "Contents"}, {"Contents", "Contents"}};
        for (const auto &[volume, symbol] : known) {
            Topic t{volume, symbol, {}};
            ASSERT_EQ(LookUp(&t), CORRECT) << symbol; // the lines of the golden topic
            topics.push_back(t);
        }
    }
    void TearDown() override {
        errWaitHook = nullptr;
        HeadlessReset();
        std::filesystem::current_path(oldCwd);
        unsetenv("QV_DRIVES");
        HostFsReset();
        Scratch::TearDown();
    }

    // Reads the topic's lines; an empty topic has its lines filled in.  A
    // message's reason (the damage found, its places made N) is counted
    // in reasons.
    Outcome LookUp(Topic *t) {
        DamageForget();
        Outcome o = LookUpLines(t);
        if (o == CLEAN_ERROR)
            reasons[Unplaced(DamageLast())]++;
        return o;
    }
    static std::string Unplaced(const char *reason) {
        std::string r;
        for (const char *p = reason; *p != '\0'; p++)
            if (!std::isdigit(static_cast<unsigned char>(*p)))
                r += *p;
            else if (r.empty() || r.back() != 'N')
                r += 'N';
        return r.empty() ? "(a message naming no damage)" : r;
    }
    std::map<std::string, int> reasons;
    int besideDamage = 0; // /B runs that went on beside damage they did not meet

    Outcome LookUpLines(Topic *t) {
        int before = messages;
        Hlp *hlp = HlpOpen("help");
        if (hlp == nullptr)
            return messages > before ? CLEAN_ERROR : SILENT_MISS;
        HlpLocation loc{};
        std::vector<std::string> lines;
        int16_t r = HlpLookupTopic(hlp, t->volume.c_str(), t->symbol.c_str(), BTREE_EXACT, &loc);
        if (r == 0) {
            hlp->curVol = loc.volume;
            int32_t at = static_cast<int32_t>(loc.offset);
            for (int guard = 0; at != -1 && guard < 1000; guard++) {
                char buf[HLP_TITLE_BUFFER];
                buf[0] = '\0';
                at = HlpGetNextLine(hlp, at, buf, &loc);
                lines.push_back(buf);
            }
        }
        HlpClose(hlp);
        if (t->lines.empty() && r == 0) {
            t->lines = lines;
            return CORRECT;
        }
        if (r == 0 && lines == t->lines)
            return CORRECT;
        if (messages > before)
            return CLEAN_ERROR;
        if (r != 0)
            return SILENT_MISS;
        for (const Topic &other : topics)
            if (other.symbol != t->symbol && other.lines == lines)
                return OTHER_TOPIC;
        return SILENT_WRONG;
    }

    void Restore(const std::string &file, const std::string &bytes) const {
        Spit(Path(file), bytes);
        for (const char *left : {"HELP.QV$", "HELP.QVJ"})
            std::filesystem::remove(Path(left));
    }
    void RestoreAll() const {
        for (const std::string &f : files)
            Restore(f, golden.at(f));
    }

    // Runs qvvol in a forked child (its output to /dev/null); the wait status.
    int RunChild(std::vector<std::string> args) const {
        std::fflush(stdout);
        std::fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(20);
            int fd = open("/dev/null", O_WRONLY);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("QV_SCREEN", "headless", 1);
            HostFsReset();
            args.insert(args.begin(), "qvvol");
            std::vector<char *> argv = support::ChildArgv(args);
            std::exit(qvvol_main(static_cast<int>(args.size()), argv.data()));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // /D or /B on the damaged database: it ends normally, and when the
    // index was damaged, the run changed nothing or (a /B that met no
    // damaged block) left the index as damaged as it was.
    void RunOn(const std::string &what, const std::vector<std::string> &args, int *refused) {
        BTREECHECK check;
        bool damaged = BtreeCheckFile("C:\\HELP.QVX", &check) != 1; // drive C: is dir
        std::map<std::string, std::string> before;
        for (const std::string &f : files)
            before[f] = Read(f);
        int status = RunChild(args);
        ASSERT_TRUE(WIFEXITED(status)) << what << " ended by signal " << WTERMSIG(status);
        if (!damaged)
            return;
        bool changed = false;
        for (const std::string &f : files)
            changed = changed || Read(f) != before[f];
        if (changed && args.back() == "/B" && WEXITSTATUS(status) == 0) {
            EXPECT_NE(BtreeCheckFile("C:\\HELP.QVX", &check), 1) << what << ": damage lost";
            besideDamage++;
            return;
        }
        for (const std::string &f : files)
            EXPECT_EQ(Read(f), before[f]) << what << ": " << f << " changed on a damaged index";
        *refused += 1;
    }
};

TEST_F(Damage, EveryByteThreeWays) {
    bool full = std::getenv("QV_DAMAGE_FULL") != nullptr;
    // The messages of the damaged lookups are counted, not shown.
    std::fflush(stderr);
    int keepErr = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    std::map<std::string, std::array<int, OUTCOMES>> table;
    int cases = 0, runs = 0, refused = 0;
    for (const std::string &file : files) {
        const std::string &bytes = golden[file];
        table[file] = {};
        for (size_t i = 0; i < bytes.size(); i++) {
            bool header = file == "HELP.QVX" && i < 32;
            if (!full && !header && i % STRIDE != 0)
                continue;
            const uint8_t ways[3] = {0x00, 0xFF,
                                     static_cast<uint8_t>(static_cast<uint8_t>(bytes[i]) ^ 0x55)};
            for (uint8_t way : ways) {
                if (static_cast<uint8_t>(bytes[i]) == way)
                    continue;
                std::string damaged = bytes;
                damaged[i] = static_cast<char>(way);
                std::string what =
                    file + " byte " + std::to_string(i) + " = " + std::to_string(way);
                SCOPED_TRACE(what);
                Restore(file, damaged);
                for (Topic &t : topics) {
                    Outcome o = LookUp(&t);
                    table[file][o]++;
                    EXPECT_NE(o, OTHER_TOPIC) << t.symbol;
                }
                if (full || cases % RUN_STRIDE == 0) {
                    RunOn(what + " /D", {"help", "one", "/D"}, &refused);
                    RestoreAll();
                    Restore(file, damaged);
                    RunOn(what + " /B", {"help", "two", "two.txt", "/B"}, &refused);
                    runs += 2;
                }
                RestoreAll();
                cases++;
            }
        }
    }
    std::fflush(stderr);
    dup2(keepErr, 2);
    close(keepErr);
    std::printf("%d damaged databases, %d lookups each; %d runs of /D and /B, %d of them on a "
                "damaged index refused, %d /B beside the damage (left as it was)\n",
                cases, static_cast<int>(topics.size()), runs, refused, besideDamage);
    std::printf("%-14s", "file");
    for (const char *name : kOutcomeNames)
        std::printf(" %20s", name);
    std::printf("\n");
    for (const auto &[file, counts] : table) {
        std::printf("%-14s", file.c_str());
        for (int n : counts)
            std::printf(" %20d", n);
        std::printf("\n");
    }
    // Damage to the index is found or harmless: no lookup shows a topic
    // from a pointer that leads to no topic.
    EXPECT_EQ(table["HELP.QVX"][SILENT_WRONG], 0);
    std::printf("\n%8s  reason of a clean error\n", "lookups");
    for (const auto &[reason, n] : reasons)
        std::printf("%8d  %s\n", n, reason.c_str());
}

} // namespace
