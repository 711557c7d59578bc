// QVHTML: publishes a help database as a static web site.  Its command
// line:
//
//   qvhtml [options] INDEX OUTDIR
//
// The options are a table (name, what it sets); the export is in site.cpp
// and the markup in page.cpp.
#include <cstdio>
#include <cstring>
#include <string>

#include "keys/zkkb.h"
#include "screen/err.h"
#include "site.h"
#include "util/tab.h"

static const char *VERSION = "1.0";

static const char *USAGE =
    "Usage: qvhtml [options] INDEX OUTDIR\n"
    "Writes a Quorvane help database as a static web site into OUTDIR: index.html\n"
    "is the Contents topic, every topic a page of its own (OUTDIR/VOLUME/TOPIC.html)\n"
    "drawn as the help window shows it, its reference phrases links, and\n"
    "search.html finds topics by the words of their titles and text.  Run again,\n"
    "it writes only the pages that changed.  Each phrase whose topic is not there\n"
    "is marked on its page and reported as qvcheck reports it, FILE:LINE: message.\n"
    "\n"
    "  INDEX            the help index, named as for qvvol (.QVX may be left out)\n"
    "  OUTDIR           the site's directory (made when missing)\n"
    "\n"
    "Options:\n"
    "  --quiet          no summary line on standard error\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "To look at the site, serve OUTDIR (Python's http.server module does, run in\n"
    "OUTDIR) and open http://localhost:8000/, or open OUTDIR/index.html directly.\n"
    "To publish it, copy OUTDIR to any static web server.\n"
    "Exit status: 0 written, 1 written with phrases that lead nowhere, 2 usage\n"
    "error, a database that cannot be opened or a site that cannot be written.\n";

struct Options {
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct OptionEntry {
    const char *name;
    void (*set)(Options *options);
};

static const OptionEntry OPTIONS[] = {
    {"--quiet", [](Options *o) { o->quiet = true; }},
    {"--help", [](Options *o) { o->help = true; }},
    {"--version", [](Options *o) { o->version = true; }},
};

static int UsageError(const char *format, const char *what) {
    std::fprintf(stderr, "qvhtml: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\nTry 'qvhtml --help' for more information.\n");
    return SITE_FAILED;
}

// Fills options and the two operands; 0, or the usage error's status.
static int ParseArgs(int argc, char **argv, Options *options, const char *operands[2], int *count) {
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
        } else if (*count < 2) {
            operands[(*count)++] = arg;
        } else {
            return UsageError("unexpected argument %s", arg);
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    Options options;
    const char *operands[2] = {nullptr, nullptr};
    int count = 0;
    if (int status = ParseArgs(argc, argv, &options, operands, &count))
        return status;
    if (options.help) {
        std::fputs(USAGE, stdout);
        return SITE_OK;
    }
    if (options.version) {
        std::printf("qvhtml (Quorvane) %s\n", VERSION);
        return SITE_OK;
    }
    if (count == 0)
        return UsageError("%s", "no help index given");
    if (count == 1)
        return UsageError("%s", "no output directory given");
    // The export never takes the terminal: a message of the library goes
    // to standard error as one line and waits for no key.
    errWaitHook = [] {};
    errBeepFlag = 0;
    init_zk_kb();   // titles name the key bindings as the viewer's do
    TabSetEvery(8); // tabs in topic lines line up at every 8th column, as in the viewer
    SiteCounts counts;
    int status = SiteExport(operands[0], operands[1], stdout, &counts);
    std::fflush(stdout);
    if (status != SITE_FAILED && !options.quiet)
        std::fprintf(stderr,
                     "qvhtml: %u topics, %u files: %u written, %u unchanged, %u removed; %u "
                     "phrases lead nowhere\n",
                     counts.topics, counts.pages, counts.written, counts.pages - counts.written,
                     counts.removed, counts.dangling);
    return status;
}
