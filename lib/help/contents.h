// CONTENTS: the generated Contents volume and the two record writers it
// uses.  The Contents volume is listed in the volume table with the symbol
// "Contents"; its one topic, also "Contents", joins the bodies of the
// "Contents" topics of all other volumes, so that one lookup shows the
// table of contents of the whole database.  The volume manager rebuilds it
// at the end of every run.
//
// Contents volume after a rebuild:
//
//   Offset  Size  Content
//   ------  ----  ------------------------------------------------------
//   0       30    first header: symbol "Contents", source "Contents",
//                 line 0 (R = 22)
//   30      ...   the copied bodies of the other volumes' "Contents"
//                 topics, in the order of their index entries (by data
//                 pointer: volume number first); no end-of-topic record
//
// Its file is first named "CTS%05d" (the smallest free number from 0) with
// the volume extension, in the help index's directory, and keeps that name
// and its volume number on every rebuild.  Its index entry is "Contents"
// with the pointer (Contents volume, offset 0).
#pragma once
#include <cstdint>
#include "help/hlp.h"

constexpr const char *CONTENTS_SYMBOL = "Contents";

// True for CONTENTS_SYMBOL in any case: the symbol no user volume may take.
bool HlpIsContentsSymbol(const char *symbol);

// Rebuilds the Contents volume: 0 when rebuilt, 1 when not (a message,
// "Unable to open Contents volume\n" or "Unable to insert %s\n", has been
// printed on standard output), 2 when it (or the volume table) could not
// be written whole ("Unable to write Contents volume\n").
int16_t CreateContents(Hlp *hlp);
// Writes a topic header at offset (first 1: a first header, 0: an alias
// header) and commits the file; 0, or -1 when it was not written.
int16_t HlpWriteTopic(int16_t fd, uint32_t offset, const char *symbol, int16_t first,
                      const char *file, uint32_t line);
// Appends the body of the topic at location (its text lines, up to its
// end-of-topic record) to the end of fd.  The topic's volume is opened for
// reading and left open for the caller to close.  0, or -1 when the volume
// cannot be opened or the copy failed.
int16_t HlpDumpTopic(int16_t fd, Hlp *hlp, const HlpLocation *location);
// The body of the topic whose first header stands at offset of the open
// volume fd, as HlpDumpTopic copies it: *start and *length (0 for none).
void HlpTopicBody(int16_t fd, uint32_t offset, uint32_t *start, uint32_t *length);
