// QVHTML: publishes a help database as a static web site.  Its command
// line:
//
//   qvhtml [options] INDEX OUTDIR
//
// The options are a table (name, whether a value follows, what it sets); the export is in site.cpp
// and the markup in page.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "keys/zkkb.h"
#include "screen/err.h"
#include "site.h"
#include "util/args.h"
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
};

static const ArgOption<Options> OPTIONS[] = {
    {"--quiet", false, [](Options *o, const char *) { o->quiet = true; }},
};

static const ArgCommand<Options> COMMAND = {
    "qvhtml", VERSION, USAGE, SITE_FAILED, OPTIONS, [](const Options &) -> size_t { return 2; },
};

static int UsageError(const char *what) {
    return ArgUsageError("qvhtml", SITE_FAILED, "%s", what);
}

int main(int argc, char **argv) {
    Options options;
    std::vector<const char *> operands;
    int status = 0;
    if (!ArgParse(COMMAND, argc, argv, &options, &operands, &status))
        return status;
    if (operands.empty())
        return UsageError("no help index given");
    if (operands.size() == 1)
        return UsageError("no output directory given");
    // The export never takes the terminal: a message of the library goes
    // to standard error as one line and waits for no key.
    errWaitHook = [] {};
    errBeepFlag = 0;
    init_zk_kb();   // titles name the key bindings as the viewer's do
    TabSetEvery(8); // tabs in topic lines line up at every 8th column, as in the viewer
    SiteCounts counts;
    status = SiteExport(operands[0], operands[1], stdout, &counts);
    std::fflush(stdout);
    if (status != SITE_FAILED && !options.quiet)
        std::fprintf(stderr,
                     "qvhtml: %u topics, %u files: %u written, %u unchanged, %u removed; %u "
                     "phrases lead nowhere\n",
                     counts.topics, counts.pages, counts.written, counts.pages - counts.written,
                     counts.removed, counts.dangling);
    return status;
}
