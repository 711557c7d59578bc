// FILEMOVE: moves a file by renaming it; onto another drive (or, on the
// host, across file systems, where a rename cannot go) by copying it and
// then deleting the source; into directories that do not exist yet after
// asking the user, one question per directory level.
#include "filemove.h"

#include <cstring>

#include "forms/menu.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "help/hlp.h"
#include "help/run.h"
#include "util/file.h"

int16_t createDirFlag = -1;

constexpr size_t PATH_SIZE = 260;

enum class Found { Nothing, File, Directory };

// What the name is on disk: files and directories, hidden ones included.
static Found Lookup(const char *name) {
    uint16_t handle = 1, count = 0;
    FILEFINDBUF found;
    DOSFINDFIRST(name, &handle, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY, &found,
                 FILEFINDBUF_SIZE, &count, 0);
    DOSFINDCLOSE(1);
    if (count != 1)
        return Found::Nothing;
    return (get2(found.b + FFB_ATTR) & FILE_DIRECTORY) ? Found::Directory : Found::File;
}

// A Yes/No question.  A run whose messages are lines only shows the grid
// for the question alone: the terminal is put back once it is answered, so
// that the lines held while it was shown reach standard error at once.
static int16_t Ask(int16_t preselect, const char *question) {
    int16_t answer = alert(preselect, question);
    if (errLineOnly != 0)
        VioRestoreTerminal();
    return answer;
}

// ---------------------------------------------------------------- directories

// True when the directory path[0..end) exists: the path followed by a
// backslash and a dot is searched as a directory.
static bool DirectoryExists(const char *path, size_t end) {
    char probe[PATH_SIZE + 2];
    std::memcpy(probe, path, end);
    std::memcpy(probe + end, "\\.", 3);
    return Lookup(probe) == Found::Directory;
}

// The next separator at or after from, or 0 when none follows.
static size_t NextSeparator(const char *path, size_t from) {
    for (size_t i = from; path[i] != '\0'; i++)
        if (FileIsSeparator(path[i]) && i > 0 && !FileIsSeparator(path[i - 1]))
            return i;
    return 0;
}

int16_t SXCreateDirectory(const char *path) {
    size_t len = std::strlen(path);
    if (len >= PATH_SIZE)
        return -1;
    // The levels start after the drive letter, colon and root backslash.
    size_t from = len >= 3 && path[1] == ':' && FileIsSeparator(path[2]) ? 3 : 1;
    size_t end = NextSeparator(path, from);
    while (end != 0 && DirectoryExists(path, end))
        end = NextSeparator(path, end + 1);
    if (end == 0)
        return 0;
    // end is the first missing level; it and every deeper one up to the
    // file name are made, each after the question.
    char work[PATH_SIZE];
    for (; end != 0; end = NextSeparator(path, end + 1)) {
        createDirFlag = Ask(1, "Directory does not exist. Create?");
        if (createDirFlag == 0)
            return -1;
        std::memcpy(work, path, end);
        work[end] = '\0';
        if (DOSMKDIR(work, 0) != 0)
            return -1;
    }
    return 1;
}

// ---------------------------------------------------------------- copying

int16_t fileMoveFailed = 0;

int16_t FileCopyX(int16_t dst, int16_t src) {
    FILESTATUS info;
    if (DOSQFILEINFO(src, 1, &info, FILESTATUS_SIZE) != 0)
        return 0;
    return FileCopy(dst, 0, src, 0, get4(info.b + FST_SIZE));
}

int16_t SXFileCopy(const char *src, const char *dst) {
    int16_t in = FileOpen(src, 0, 0);
    if (in == -1)
        return -1; // nothing to copy is no copy
    int16_t made = 0;
    int16_t out = FileCreate(dst);
    if (out == -1) {
        made = SXCreateDirectory(dst);
        if (made != -1)
            out = FileCreate(dst);
        if (out == -1) {
            FileClose(in);
            return -1;
        }
    }
    bool copied = FileCopyX(out, in) == 1;
    if (FileClose(out) != 0)
        copied = false; // the copy is made durable here
    FileClose(in);
    if (!copied) {
        DOSDELETE(dst, 0); // no half copy stays behind
        return -1;
    }
    return made;
}

// Copies src to dst and deletes src; false, with the message, when the
// copy failed (src is then where it was).
static bool CopyAndDelete(const char *src, const char *dst, const char *failed) {
    if (SXFileCopy(src, dst) == -1) {
        ErrMessagePrintf("%s", failed);
        fileMoveFailed = 1;
        return false;
    }
    HlpRemoveFile(src);
    return true;
}

// ---------------------------------------------------------------- moving

// A name for the file to be replaced, beside it, that no file has.
static bool AsideName(const char *dst, char *aside) {
    size_t dir = std::strlen(dst);
    while (dir > 0 && !FileIsSeparator(dst[dir - 1]) && dst[dir - 1] != ':')
        dir--;
    if (dir + 13 > PATH_SIZE)
        return false;
    std::memcpy(aside, dst, dir);
    FileMakeUniqueName(aside + dir);
    for (char c = 'A'; Lookup(aside) != Found::Nothing; c++) {
        if (c > 'Z')
            return false;
        aside[dir] = c; // another name of the same form
    }
    return true;
}

// Asks before a file of the destination's name is replaced; false when it
// stays (the user said No, or it cannot be moved out of the way).  The
// file is set aside, not deleted, until the move has succeeded: a move
// that fails puts it back (FinishReplace).
static bool MayReplace(const char *dst, char *aside) {
    if (!Ask(0, "File already exists! Overwrite?"))
        return false;
    if (AsideName(dst, aside) && RunMove(dst, aside) == 0 && DOSMOVE(dst, aside, 0) == 0)
        return true;
    aside[0] = '\0';
    ErrMessagePrintf("Unable to delete %s", FileShownName(dst).c_str());
    return false;
}

// After the move: the file set aside goes when the move succeeded (at the
// end of the run, which puts it back if the run is put back), and goes
// back to its name when the move failed.  The move's result.
static int16_t FinishReplace(int16_t moved, const char *dst, const char *aside) {
    if (aside[0] == '\0')
        return moved;
    if (moved == 1) {
        HlpRemoveFile(aside);
    } else if (RunMove(aside, dst) != 0 || DOSMOVE(aside, dst, 0) != 0) {
        ErrMessagePrintf("Unable to put %s back: it is %s now", FileShownName(dst).c_str(),
                         FileShownName(aside).c_str());
    }
    return moved;
}

// The move itself, once the destination is free.
static int16_t MoveTo(const char *dst, const char *src) {
    // Recorded first: a run put back moves the file back (or removes a
    // copy it left at the new name).
    if (RunMove(src, dst) != 0)
        return 0;
    if (DOSMOVE(src, dst, 0) == 0)
        return 1;
    bool otherDrive = AsciiUpper(dst[0]) != AsciiUpper(src[0]);
    if (otherDrive)
        return CopyAndDelete(src, dst, "Couldn't copy file to different drive") ? 1 : 0;
    if (SXCreateDirectory(dst) == -1)
        return 0;
    uint16_t rc = DOSMOVE(src, dst, 0);
    if (rc == 0)
        return 1;
    // One drive can span several host file systems, between which no
    // rename goes: such a move is a copy, as onto another drive.
    if (rc == DOS_ERR_NOT_SAME_DEVICE)
        return CopyAndDelete(src, dst, "Couldn't copy file to different drive") ? 1 : 0;
    ErrMessagePrintf("Couldn't move and create directory");
    return 0;
}

int16_t FileMove(const char *dst, const char *src) {
    // A file moved onto its own name is where it should be; asking to
    // replace the destination would delete it.
    if (FileSameName(dst, src))
        return 1;
    // Nothing is asked, and nothing replaced, for a file that is not there.
    if (Lookup(src) != Found::File) {
        ErrMessagePrintf("Unable to move %s: there is no such file", FileShownName(src).c_str());
        return -1;
    }
    Found there = Lookup(dst);
    if (there == Found::Directory) {
        ErrMessagePrintf("File already exists as a directory");
        return 0;
    }
    char aside[PATH_SIZE] = "";
    if (there == Found::File && !MayReplace(dst, aside))
        return 0;
    return FinishReplace(MoveTo(dst, src), dst, aside);
}
