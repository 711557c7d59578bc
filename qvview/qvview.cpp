// QVVIEW: a reader for help authors and users.  Its command line:
//
//   qvview [options] INDEX [[VOLUME:]TOPIC]
//   qvview --list INDEX
//   qvview --search WORD INDEX
//
// The options are a table (name, whether a value follows, what it sets);
// the rest of the work is in view.cpp.  Without a terminal to show on (and
// QV_SCREEN not asking for the headless screen) the topic is printed, as
// with --print.
#include <cstdio>
#include <vector>

#include "help/hlp.h"
#include "keys/jou.h"
#include "platform/vio.h"
#include "reader.h"
#include "search.h"
#include "util/args.h"
#include "util/tab.h"
#include "view.h"
#include "viewer/start.h"

static const char *VERSION = "1.0";

// On the screen messages wait in a box for a key, several volumes holding
// a topic are offered in a menu and the help key shows help; printing, a
// message waits for nothing and the first of those volumes is printed.
static const QvHooks kScreenHooks = {QV_WAIT_KEY, QV_CHOOSE_MENU, 1};
static const QvHooks kPrintHooks = {QV_WAIT_NONE, QV_CHOOSE_FIRST, 1};

static const char *USAGE =
    "Usage: qvview [options] INDEX [[VOLUME:]TOPIC]\n"
    "       qvview --list INDEX\n"
    "       qvview [options] --search WORD INDEX\n"
    "Shows a topic of a Quorvane help database in a window, or prints it.\n"
    "\n"
    "  INDEX            the help index, named as for qvvol (.QVX may be left out)\n"
    "  VOLUME:TOPIC     the topic symbol, in the volume of that symbol when the\n"
    "                   volume table holds one; without it, the Contents topic\n"
    "\n"
    "Options:\n"
    "  --print          write the topic as plain text to standard output\n"
    "  --list           print every topic as VOLUME:TOPIC, one per line\n"
    "  --search WORD    the topics whose symbol, then those whose text holds WORD\n"
    "                   (ignoring case): printed with the first line holding it,\n"
    "                   or on a terminal offered in a menu to open one\n"
    "  --bindings FILE  key binding file for the key bindings in titles\n"
    "  --mouse          a click follows the phrase under the pointer (elsewhere it\n"
    "                   moves the cursor), the wheel scrolls, a right click is Esc\n"
    "  --record FILE    write the keys typed into FILE, a keystroke journal\n"
    "  --play FILE      play the keystroke journal FILE before the keyboard\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Keys: arrows, PgUp and PgDn move between reference phrases, Enter follows\n"
    "one, Esc goes back, Alt+W writes the topic to a file; q leaves, F1 lists\n"
    "the other keys (Home, End, / n N search, b back, f forward, Alt-L visits).\n"
    "Exit status: 0 shown or printed, 1 topic not found (or, for --search,\n"
    "nothing found), 2 usage error or a database that cannot be opened.\n";

struct ViewOptions {
    bool print = false;
    bool mouse = false;
    bool list = false;
    const char *search = nullptr; // the word to search for
    const char *bindings = nullptr;
    const char *record = nullptr; // journal to record into
    const char *play = nullptr;   // journal to play
};

static const ArgOption<ViewOptions> OPTIONS[] = {
    {"--print", false, [](ViewOptions *o, const char *) { o->print = true; }},
    {"--list", false, [](ViewOptions *o, const char *) { o->list = true; }},
    {"--search", true, [](ViewOptions *o, const char *v) { o->search = v; }},
    {"--bindings", true, [](ViewOptions *o, const char *v) { o->bindings = v; }},
    {"--mouse", false, [](ViewOptions *o, const char *) { o->mouse = true; }},
    {"--record", true, [](ViewOptions *o, const char *v) { o->record = v; }},
    {"--play", true, [](ViewOptions *o, const char *v) { o->play = v; }},
};

static const ArgCommand<ViewOptions> COMMAND = {
    "qvview",     VERSION, USAGE,
    QVVIEW_USAGE, OPTIONS, [](const ViewOptions &) -> size_t { return 2; },
};

static int UsageError(const char *format, const char *what) {
    return ArgUsageError("qvview", QVVIEW_USAGE, format, what);
}

// The input of a shown topic: the journals to record and to play.  False
// (after a message, with nothing left open) when a journal cannot be had or
// the one to play names keys that do not exist.
static bool StartInput(const ViewOptions &options) {
    // A journal that names keys that do not exist is refused whole, each
    // such name reported with its line, before anything is shown.
    if (options.play != nullptr && KeyJournalCheck(options.play) > 0)
        return false;
    if (options.record != nullptr && KeyJournalStart(options.record, nullptr, 0) != 1) {
        std::fprintf(stderr, "qvview: cannot create the journal %s\n", options.record);
        return false;
    }
    if (options.play != nullptr && KeyJournalPlay(options.play, 0) != 1) {
        std::fprintf(stderr, "qvview: cannot open the journal %s\n", options.play);
        KeyJournalStop();
        return false;
    }
    return true;
}

// --list and --search: printed, or (a search on a terminal) offered in
// the pop-up menu.
static int ListOrSearch(Hlp *hlp, const ViewOptions &options, bool print) {
    if (options.list) {
        SearchList(hlp, stdout);
        return QVVIEW_OK;
    }
    // Printed hits go out as they are found; the menu needs them all.
    std::vector<SearchHit> hits;
    size_t found = print ? SearchPrintEach(hlp, options.search, stdout)
                         : (hits = SearchTopics(hlp, options.search)).size();
    if (found == 0) {
        std::fprintf(stderr, "qvview: no topic holds %s\n", options.search);
        return QVVIEW_NOT_FOUND;
    }
    if (print)
        return QVVIEW_OK;
    if (!StartInput(options))
        return QVVIEW_USAGE;
    std::vector<ViewTarget> targets;
    for (const SearchHit &h : hits)
        targets.push_back(h.target);
    std::string title = std::string("Search: ") + options.search;
    int status = ViewShowChoice(hlp, targets, title.c_str());
    KeyJournalStop();
    return status;
}

int main(int argc, char **argv) {
    ViewOptions options;
    std::vector<const char *> operands;
    int status = 0;
    if (!ArgParse(COMMAND, argc, argv, &options, &operands, &status))
        return status;
    if (operands.empty())
        return UsageError("%s", "no help index given");
    bool listing = options.list || options.search != nullptr;
    if (listing && operands.size() > 1)
        return UsageError("unexpected argument %s", operands[1]);
    if (options.search != nullptr && options.search[0] == '\0')
        return UsageError("%s", "--search needs a word");
    bool print = options.print || (VioIsHeadless() && !VioHeadlessAsked());
    QvInstallHooks(print ? &kPrintHooks : &kScreenHooks);
    // On the screen, qvview's own: the reader's keys, status line and
    // layout through the viewer's hook, and the mouse.
    if (!print)
        ReaderInstall(options.mouse);
    if (!ViewBindings(options.bindings))
        return QVVIEW_USAGE;
    TabSetEvery(8); // tabs in topic lines line up at every 8th column, as in the manual
    Hlp *hlp = ViewOpen(operands[0]);
    if (hlp == nullptr)
        return QVVIEW_USAGE;
    if (listing) {
        status = ListOrSearch(hlp, options, print);
        HlpClose(hlp);
        std::fflush(stdout);
        return status;
    }
    ViewTarget target = ViewResolve(hlp, operands.size() > 1 ? operands[1] : nullptr);
    if (!print && !StartInput(options)) {
        HlpClose(hlp);
        return QVVIEW_USAGE;
    }
    status = print ? ViewPrint(hlp, target) : ViewShow(hlp, target);
    KeyJournalStop();
    HlpClose(hlp);
    return status;
}
