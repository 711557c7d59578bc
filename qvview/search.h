// SEARCH: qvview's list of every topic and its search by a word.  Topics
// are named as on qvview's command line, VOLUME:SYMBOL (the symbol alone
// for a volume without symbol), and printed as the glyphs the screen shows
// (see view.h).
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "help/hlp.h"
#include "view.h"

// One topic a search found: how to name it, and the first line of its
// text that holds the word, as the viewer shows that line (HlpShownText),
// empty for a topic found by its symbol.
struct SearchHit {
    ViewTarget target;
    std::string line;
};

// Every live index entry, in index order, one VOLUME:SYMBOL line each,
// written to out as they come (in pieces: memory stays flat).
void SearchList(Hlp *hlp, std::FILE *out);

// The topics whose symbol holds the word (ignoring case; index order),
// then those whose text holds it, as the viewer shows the text: a phrase's
// shown text, not its target (volume by volume, in file order), each
// topic once.  A word given in UTF-8 is looked for as its code page 437
// bytes.  The Contents volume, whose text is that of other volumes, is
// searched by its symbol only.
std::vector<SearchHit> SearchTopics(Hlp *hlp, const std::string &word);
// The same hits in the same order, each handed to found as it is found
// (nothing but the topics' data pointers is kept); the number of hits.
size_t SearchEach(Hlp *hlp, const std::string &word,
                  const std::function<void(const SearchHit &)> &found);
// The hits written to out as they are found, as SearchPrint prints them;
// the number of hits.
size_t SearchPrintEach(Hlp *hlp, const std::string &word, std::FILE *out);

// The hits as printed: VOLUME:SYMBOL for a symbol, VOLUME:SYMBOL: line for
// a line, one per line.
void SearchPrint(const std::vector<SearchHit> &hits, std::string *text);
