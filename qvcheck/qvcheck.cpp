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

#include "dbcheck.h"
#include "screen/err.h"
#include "rebuild.h"

static const char *VERSION = "1.0";

static const char *USAGE =
    "Usage: qvcheck [options] INDEX\n"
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
    {"--help", [](Options *o) { o->help = true; }},
    {"--version", [](Options *o) { o->version = true; }},
};

static int UsageError(const char *format, const char *what) {
    std::fprintf(stderr, "qvcheck: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\nTry 'qvcheck --help' for more information.\n");
    return QVCHECK_CANNOT_OPEN;
}

// Fills options and the index operand; 0, or the usage error's status.
static int ParseArgs(int argc, char **argv, Options *options, const char **index) {
    bool onlyOperands = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!onlyOperands && std::strcmp(arg, "--") == 0) {
            onlyOperands = true;
            continue;
        }
        if (!onlyOperands && arg[0] == '-' && arg[1] != '\0') {
            const OptionEntry *found = nullptr;
            for (const OptionEntry &o : OPTIONS)
                if (std::strcmp(o.name, arg) == 0)
                    found = &o;
            if (found == nullptr)
                return UsageError("unknown option %s", arg);
            found->set(options);
        } else if (*index == nullptr) {
            *index = arg;
        } else {
            return UsageError("unexpected argument %s", arg);
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    Options options;
    const char *index = nullptr;
    if (int status = ParseArgs(argc, argv, &options, &index))
        return status;
    if (options.help) {
        std::fputs(USAGE, stdout);
        return QVCHECK_CLEAN;
    }
    if (options.version) {
        std::printf("qvcheck (Quorvane) %s\n", VERSION);
        return QVCHECK_CLEAN;
    }
    if (index == nullptr)
        return UsageError("%s", "no help index given");
    // The checker never takes the terminal: a message of the library goes
    // to standard error as one line and waits for no key.
    errWaitHook = [] {};
    errBeepFlag = 0;
    if (options.rebuild && RebuildIndex(index, options.dropUnreadable) != 0)
        return QVCHECK_CANNOT_OPEN;
    std::string report;
    int status = CheckDatabase(index, options.check, &report);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return status;
}
