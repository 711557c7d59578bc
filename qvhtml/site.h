// SITE: the work of qvhtml.  Exports a whole help database as a static web
// site: one page per topic, the Contents topic as index.html, a page per
// symbol that several volumes hold (the viewer's choice of volumes), a
// page per alias that leads to its topic, a search page with its index,
// and the shared style sheet and scripts.  Only pages whose bytes changed
// are written; pages an earlier export made that this one does not are
// removed (the list of made pages is kept in the site, SITE_LIST).
//
// Site layout (every name portable: a-z, 0-9, '-', '_', '~', '.'):
//
//   Name                       Content
//   -------------------------  ----------------------------------------------
//   index.html                 the Contents topic (or the choice of them)
//   VOL/SYM.html               the topic SYM of the volume VOL; VOL and SYM
//                              are the symbols in lower case, every other
//                              byte as _xx (hex), a long one cut and
//                              followed by ~ and a hash of the whole; a
//                              volume without symbol is ~N (its number);
//                              a second topic of the same name ~2, ~3 ...
//   VOL/ALIAS.html             an alias: leads on to its topic's page
//   ~/SYM.html                 the volumes holding SYM, as the viewer offers
//   search.html, search.js     the search page and its script
//   search-index.js            the list of the search index's parts
//   search/VOL.js              the part of the volume VOL: its topics' titles
//                              and the words of their text (loaded as
//                              scripts, so the page needs no server)
//   qvhtml.css, qvhtml.js      the style sheet, the back link's script
//   qvhtml-pages.txt           the pages of this export, one per line
//
// A phrase whose target is not there is marked on its page and reported
// as the checker reports it: "FILE:LINE: no topic T for %TWRITTEN%T" (or
// "in volume V", or "unknown volume V in ...").
#pragma once
#include <cstdint>
#include <cstdio>

constexpr const char *SITE_LIST = "qvhtml-pages.txt";

// Exit statuses.
constexpr int SITE_OK = 0;       // exported, every phrase leads somewhere
constexpr int SITE_DANGLING = 1; // exported; phrases that lead nowhere reported
constexpr int SITE_FAILED = 2;   // the database or the site could not be had

struct SiteCounts {
    uint32_t pages = 0;    // pages (and other files) the site has
    uint32_t written = 0;  // of them written by this run
    uint32_t removed = 0;  // pages of an earlier export removed
    uint32_t dangling = 0; // phrases that lead nowhere
    uint32_t topics = 0;   // topic pages
};

// Exports the database of the index name (as for qvvol) into the
// directory outdir (made when missing).  The report lines are written to
// report as they are found; one of the statuses (after a message on standard error for
// SITE_FAILED).
int SiteExport(const char *index, const char *outdir, std::FILE *report, SiteCounts *counts);
