// SRCCHECK: qvcheck --sources, help source text files checked before they
// are compiled, as one volume made from all of them, without writing
// anything.  Each problem is one line "FILE:LINE: message" at the source
// file and line (lines counted as the compiler counts them: each piece of
// a cut line is one):
//
//   Problem                                  Message
//   ---------------------------------------  ----------------------------------
//   an alias that differs from an earlier    symbol X is the same as Y at
//   symbol of its topic only in case (the    FILE:LINE: symbols must differ in
//   index refuses it)                        more than case
//   a topic symbol an earlier topic holds    topic X cannot be reached: Y at
//   (the lookup finds that one)              FILE:LINE takes its symbol
//   a symbol the database (--index) holds    symbol X is the same as Y of
//                                            volume V in the help database
//   the first topic that would start past    a volume of these sources passes
//   the last byte a data pointer reaches     1048575 bytes: topic X would start
//                                            at byte N; ...
//   a topic past that byte even in a         topic X would start at byte N of a
//   volume of its file alone                 volume of this file alone; ...
//   a line the compiler cuts                 line longer than 254 characters: ...
//   characters code page 437 lacks           characters that code page 437
//                                            lacks are stored as ?
//   a symbol longer than the index takes     topic symbol of N characters ...
//   a phrase that names no topic of the      no topic T [in volume V] for
//   sources (or of the database)             %T...%T
#pragma once
#include <cstdio>

struct SourceOptions {
    const char *pattern = nullptr;
    const char *begin = "+++";
    const char *end = "---";
    const char *index = nullptr; // a help database to check against, or null
};

// Checks the sources; the report lines are written to out, in file and
// line order.  0 no problem, 1 problems, 2 no file matches or the
// database cannot be opened (after a message on standard error).
int CheckSources(const SourceOptions &options, std::FILE *out);
