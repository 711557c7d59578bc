// DBCHECK: the work of qvcheck.  Checks a help database as a whole and
// reports each problem as one line "FILE:LINE: message", so that an editor
// can jump to it:
//
//   Problem                                  FILE:LINE
//   ---------------------------------------  ----------------------------------
//   a reference phrase that does not         the topic's source file, the line
//   resolve (unknown volume or topic)        of the phrase (the header's line
//                                            plus the line's place in the topic)
//   a topic header without index entry       the topic's source file and line
//   an orphan topic (--orphans)              the topic's source file and line
//   an index entry that names no listed      the index file, the entry's place
//   volume or no header of its key           in index order (from 1)
//   a damaged index                          the index file, line 0
//   a volume file that cannot be read,       the volume table, the volume's
//   is damaged, or shares another's file;    line (from 1; 0 for the table as
//   a volume none of whose topics is         a whole)
//   indexed; a Contents volume that does
//   not match a rebuild
//
// File names are given as host paths where the file exists.  Nothing in
// the database is written: a journal of a run of the volume manager (under
// way, or cut short) is reported and nothing else checked.
#pragma once
#include <cstdio>
#include <string>

// Exit statuses.
constexpr int QVCHECK_CLEAN = 0;
constexpr int QVCHECK_PROBLEMS = 1;
constexpr int QVCHECK_CANNOT_OPEN = 2; // the database cannot be opened, or a usage error

struct CheckOptions {
    bool orphans = false; // also report topics no Contents topic reaches
};

// Checks the database of the index name (as for qvvol); the report lines
// are written to out as they are found, in pieces.  One of the statuses
// above (after a message on standard error for QVCHECK_CANNOT_OPEN).
int CheckDatabase(const char *index, const CheckOptions &options, std::FILE *out);

// The name with its extension replaced by ext (a DOS name of the database).
std::string WithExtension(const char *name, const char *ext);
