// QVCHECK: checks a help database before its readers meet its faults.  Its
// command line:
//
//   qvcheck [options] INDEX
//
// The options are a table (name, whether a value follows, what it sets); the checks are in
// dbcheck.cpp.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbcheck.h"
#include "platform/api.h"
#include "screen/err.h"
#include "rebuild.h"
#include "srccheck.h"
#include "util/args.h"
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
};

static const ArgOption<Options> OPTIONS[] = {
    {"--orphans", false, [](Options *o, const char *) { o->check.orphans = true; }},
    {"--rebuild", false, [](Options *o, const char *) { o->rebuild = true; }},
    {"--drop-unreadable", false, [](Options *o, const char *) { o->dropUnreadable = true; }},
    {"--sources", false, [](Options *o, const char *) { o->sources = true; }},
    {"--index", true, [](Options *o, const char *v) { o->index = v; },
     "--index needs a help index"},
};

// One operand, the index; with --sources the pattern and the delimiters.
static const ArgCommand<Options> COMMAND = {
    "qvcheck",           VERSION, USAGE,
    QVCHECK_CANNOT_OPEN, OPTIONS, [](const Options &o) -> size_t { return o.sources ? 3 : 1; },
};

static int UsageError(const char *what) {
    return ArgUsageError("qvcheck", QVCHECK_CANNOT_OPEN, "%s", what);
}

// qvcheck --sources: the operands are the pattern and the delimiters.
static int RunSources(const Options &options, const std::vector<const char *> &operands) {
    if (operands.empty())
        return UsageError("no source pattern given");
    SourceOptions src;
    src.pattern = operands[0];
    src.index = options.index;
    if (operands.size() > 1)
        src.begin = operands[1];
    if (operands.size() > 2)
        src.end = operands[2];
    if (std::strlen(src.begin) >= 20 || std::strlen(src.end) >= 20)
        return UsageError("a delimiter holds at most 19 characters");
    return CheckSources(src, stdout);
}

int main(int argc, char **argv) {
    QvInstallHooks(&kHooks);
    Options options;
    std::vector<const char *> operands;
    int status = 0;
    if (!ArgParse(COMMAND, argc, argv, &options, &operands, &status))
        return status;
    // The checker never takes the terminal: a message of the library goes
    // to standard error as one line and waits for no key.
    errBeepFlag = 0;
    DosHoldNames(true); // the checker changes neither the working directory nor the drives
    if (options.sources)
        return RunSources(options, operands);
    if (options.index != nullptr)
        return UsageError("--index goes with --sources");
    if (operands.empty())
        return UsageError("no help index given");
    const char *index = operands[0];
    if (options.rebuild && RebuildIndex(index, options.dropUnreadable) != 0)
        return QVCHECK_CANNOT_OPEN;
    status = CheckDatabase(index, options.check, stdout);
    std::fflush(stdout);
    return status;
}
