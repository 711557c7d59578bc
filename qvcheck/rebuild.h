// REBUILD: qvcheck --rebuild, a help index made anew from the topic
// headers of the volumes the volume table lists: every header of a volume
// is entered with its data pointer (an alias header with the pointer of
// the first header before it), as compiling or adding the volumes enters
// them; of the Contents volume only its own header at offset 0, the rest
// of it being copies.  The index so made holds exactly the entries a
// fresh compile of the same volumes would.
//
// It is written crash-safely, as one run of the database's rollback
// journal (util/journal.h): the new index is built in a file of its own
// beside the old one (HLPINDEXNEW), made durable and checked with the
// B-tree checker; only then is the old index moved aside and the new one
// moved into its place, and the old one deleted when the run is done.  A
// run that ends before (a kill, a failed write) is put back by the next
// open: the old index (or none, if there was none) in place.
#pragma once

constexpr const char *HLPINDEXNEW = ".QX$"; // the index being built
constexpr const char *HLPINDEXOLD = ".QX~"; // the old index, moved aside

// Rebuilds the index of the database named as for qvvol.  0, or -1 after
// a message on standard error (the old index then stays).  What was made
// is said on standard error.  A listed volume whose file cannot be read (a
// drive not mounted) would lose all its topics: the rebuild is refused,
// naming it, unless dropUnreadable.
int RebuildIndex(const char *index, bool dropUnreadable = false);
