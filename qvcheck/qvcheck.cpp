// QVCHECK: checks a help database before its readers meet its faults.  Its
// command line:
//
//   qvcheck [options] INDEX
//
// The options are a table (name, what it sets); the checks are in
// dbcheck.cpp.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbcheck.h"
#include "screen/err.h"
#include "rebuild.h"
#include "srccheck.h"
#include "viewer/start.h"

// No key is read, no volume chosen, no help shown: the checker never takes
// the terminal.
static const QvHooks kHooks = {QV_WAIT_NONE, QV_CHOOSE_NONE, 0};

static const char *VERSION = "1.0";

static const char *USAGE =
    "Usage: qvcheck [options] INDEX\n"
    "       qvcheck --sources [--index INDEX] 'PATTERN' [BEGIN [END]]\n"
    "Checks a Quorvane help database: the index, the volume table, the volumes\n"
    "and every reference phrase of every topic.  Each problem is one line\n"
    "FILE:LINE: message, with the source file and line of the topic where the\n"
    "problem lies in a topic; the volume table and the volume's line for a\n"
    "volume; the index and the entry's place in index order for an entry.\n"
    "\n"
    "  INDEX            the help index, named as for qvvol (.QVX may be left out)\n"
    "\n"
    "Options:\n"
    "  --orphans        also report the topics no Contents topic reaches\n"
    "  --sources        check the help source files PATTERN matches (quoted, as\n"
    "                   for qvvol) before they are compiled, as one volume, with\n"
    "                   the delimiters BEGIN and END (default +++ and ---):\n"
    "                   symbols that clash, the volume size, cut lines, characters\n"
    "                   code page 437 lacks, phrases that name no topic; nothing\n"
    "                   is written\n"
    "  --index INDEX    with --sources: also against the help database INDEX\n"
    "  --rebuild        first make the index anew from the topic headers of the\n"
    "                   volumes (a damaged or lost index is recovered); the old\n"
    "                   index stays until the new one is written and found sound;\n"
    "                   a listed volume whose file cannot be read stops it\n"
    "  --drop-unreadable  with --rebuild: make the index without such volumes\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 no problem found, 1 problems found, 2 usage error, a\n"
    "database that cannot be opened or an index that could not be made anew.\n";

struct Options {
    CheckOptions check;
    bool sources = false;
    const char *index = nullptr; // --index
    bool rebuild = false;
    bool dropUnreadable = false;
    bool help = false;
    bool version = false;
};

struct OptionEntry {
    const char *name;
    void (*set)(Options *options);
};

static const OptionEntry OPTIONS[] = {
    {"--orphans", [](Options *o) { o->check.orphans = true; }},
    {"--rebuild", [](Options *o) { o->rebuild = true; }},
    {"--drop-unreadable", [](Options *o) { o->dropUnreadable = true; }},
    {"--sources", [](Options *o) { o->sources = true; }},
    {"--help", [](Options *o) { o->help = true; }},
    {"--version", [](Options *o) { o->version = true; }},
};

static int UsageError(const char *format, const char *what) {
    std::fprintf(stderr, "qvcheck: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\nTry 'qvcheck --help' for more information.\n");
    return QVCHECK_CANNOT_OPEN;
}

// Fills options and the operands; 0, or the usage error's status.
static int ParseArgs(int argc, char **argv, Options *options, std::vector<const char *> *operands) {
    bool onlyOperands = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!onlyOperands && std::strcmp(arg, "--") == 0) {
            onlyOperands = true;
            continue;
        }
        if (!onlyOperands && std::strcmp(arg, "--index") == 0) {
            if (i + 1 == argc)
                return UsageError("%s", "--index needs a help index");
            options->index = argv[++i];
        } else if (!onlyOperands && arg[0] == '-' && arg[1] != '\0') {
            const OptionEntry *found = nullptr;
            for (const OptionEntry &o : OPTIONS)
                if (std::strcmp(o.name, arg) == 0)
                    found = &o;
            if (found == nullptr)
                return UsageError("unknown option %s", arg);
            found->set(options);
        } else if (operands->size() < (options->sources ? 3u : 1u)) {
            operands->push_back(arg);
        } else {
            return UsageError("unexpected argument %s", arg);
        }
    }
    return 0;
}

// qvcheck --sources: the operands are the pattern and the delimiters.
static int RunSources(const Options &options, const std::vector<const char *> &operands) {
    if (operands.empty())
        return UsageError("%s", "no source pattern given");
    SourceOptions src;
    src.pattern = operands[0];
    src.index = options.index;
    if (operands.size() > 1)
        src.begin = operands[1];
    if (operands.size() > 2)
        src.end = operands[2];
    if (std::strlen(src.begin) >= 20 || std::strlen(src.end) >= 20)
        return UsageError("%s", "a delimiter holds at most 19 characters");
    return CheckSources(src, stdout);
}

int main(int argc, char **argv) {
    QvInstallHooks(&kHooks);
    Options options;
    std::vector<const char *> operands;
    if (int status = ParseArgs(argc, argv, &options, &operands))
        return status;
    if (options.help) {
        std::fputs(USAGE, stdout);
        return QVCHECK_CLEAN;
    }
    if (options.version) {
        std::printf("qvcheck (Quorvane) %s\n", VERSION);
        return QVCHECK_CLEAN;
    }
    // The checker never takes the terminal: a message of the library goes
    // to standard error as one line and waits for no key.
    errBeepFlag = 0;
    if (options.sources)
        return RunSources(options, operands);
    if (options.index != nullptr)
        return UsageError("%s", "--index goes with --sources");
    if (operands.empty())
        return UsageError("%s", "no help index given");
    const char *index = operands[0];
    if (options.rebuild && RebuildIndex(index, options.dropUnreadable) != 0)
        return QVCHECK_CANNOT_OPEN;
    int status = CheckDatabase(index, options.check, stdout);
    std::fflush(stdout);
    return status;
}
