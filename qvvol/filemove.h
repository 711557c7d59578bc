// FILEMOVE: moving a file to a new name, also onto another drive (or, on
// the host, another file system) by copying and deleting, and creating the
// missing directories of a destination after asking the user.  Questions
// are Yes/No alerts; messages go through ErrMessagePrintf.
#pragma once
#include <cstdint>

// The user's last answer to "Directory does not exist. Create?": 1 yes,
// 0 no; -1 until asked.
extern int16_t createDirFlag;

// Moves src to dst (full names).  An existing dst is replaced only when the
// user says so (it is set aside until the move succeeded, and back at its
// name when the move failed); a dst that is a directory is refused.  1
// moved, 0 not (the source is then where it was), -1 when src is not
// there (refused before anything is asked).
int16_t FileMove(const char *dst, const char *src);
// Set to 1 when a move's copy to another file system failed (the file
// stays where it was): the run fails.
extern int16_t fileMoveFailed;
// Copies src to a new file dst, creating dst's missing directories after
// asking.  -1 on failure (no partial dst is left); otherwise 0, or 1 when
// directories had to be created.
int16_t SXFileCopy(const char *src, const char *dst);
// Copies the whole of the open file src to the open file dst from offset
// 0; the result of FileCopy (1 copied, 0 not).
int16_t FileCopyX(int16_t dst, int16_t src);
// Makes sure every directory of the full file name path exists: 0 all
// existed, 1 missing ones were created (each after a question), -1 the
// user refused or a directory could not be made.
int16_t SXCreateDirectory(const char *path);
