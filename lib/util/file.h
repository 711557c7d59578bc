// File names and file access: the library's only way to name, open, read
// and write files, on top of the platform's file calls.  Names are
// normalised to drive letter, colon, backslash and an upper-case path
// (FileParse); files are opened in one fixed set of modes; text files are
// read line by line in both directions and token by token.  File handles
// are 16-bit, -1 meaning "none".  Messages of this module go through
// fileMessageHook.
//
// Directory search state: one global search (search handle 1) and one
// global find record, so only one search is under way at a time;
// FileFindFirst starts it, FileFindNext continues it, FileFindClose ends
// it.  FileEnvFind runs a search of its own and leaves it open.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

// Shows a message of this module.  The default (FileMessageToStderr)
// writes the text and a line end to standard error; a program's start-up
// routes it to the message module (ErrFileMessage, screen/err.h).
extern void (*fileMessageHook)(const char *text);
void FileMessageToStderr(const char *text);

// When non-zero, a failed read or write does not return but unwinds to
// jumper (set up by the application) with 1 after a read, 2 after a write.
extern int16_t errJmp;
extern std::jmp_buf jumper;

// The longest completed name the system keeps: a volume table line holds
// a volume's symbol, "=" and its name within 255 characters.  A relative
// name is always completed, however deep the current directory; a name
// longer than this is refused by whoever takes it from the user.
constexpr int FILE_NAME_MAX = 253;

// Normalises name in place: upper case, '/' taken as '\', drive letter and
// colon added, completed from the drive's current directory when relative,
// ".." and "." directories removed (FileRemoveDotDirs).  False when the
// result does not fit size - 1 characters: it is then cut there, never
// written past the buffer.
bool FileParse(char *name, size_t size);
template <size_t N> bool FileParse(char (&name)[N]) {
    return FileParse(name, N);
}

// Removes "X\..\" and "\.\" from a path (the text after the drive letter
// and colon) in place; ".." directly under a first-level directory stays.
void FileRemoveDotDirs(char *path);

// True for a separator of a path: a backslash, or a slash as the user may
// type it.
bool FileIsSeparator(char c);

// True when the names are the same without regard to case, a slash the
// same as a backslash.
bool FileSameName(const char *a, const char *b);

// The name a message gives the file name: the host's real name of it (the
// long name, not an alias, in its own case), relative to the working
// directory when the file lies below it, else absolute; the name itself
// when it does not resolve.  What is stored keeps the system's names.
std::string FileShownName(const char *name);

// Index of the dot that starts the extension of the name's last component
// (the text after its last backslash, slash or colon), or -1 when it has
// none: a dot in a directory name is no extension.
int FileExtensionDot(const char *name);

// Gives the name the extension ext (a dot and up to three characters),
// replacing the one it has; false, and the name unchanged, when the result
// would not fit size bytes.
bool FileSetExtension(char *name, size_t size, const char *ext);

// Creates the file, or truncates it, for reading and writing, exclusive.
int16_t FileCreate(const char *name);
// Opens an existing file: mode 0 read, 1 write, 2 read and write; share
// 0 or 1 exclusive, 2 others may read, 3 others may write, 4 both.
int16_t FileOpen(const char *name, int16_t mode, int16_t share);
// Seeks (whence 0 start, 1 current, 2 end); the platform's result code.
uint16_t FileLseek(int16_t fd, int32_t offset, int16_t whence);
uint16_t FileRead(int16_t fd, void *buf, uint16_t n);
uint16_t FileWrite(int16_t fd, const void *data, uint16_t n);
int16_t FileClose(int16_t fd);

// Directory search for ordinary and read-only files; name gets the found
// name (at most 12 characters and a NUL).  Results 1 found, 0 none.
int16_t FileFindFirst(const char *pattern, char *name);
int16_t FileFindNext(char *name);
uint16_t FileFindClose();

// Looks for name itself, then for the value of the variable fileVar, then
// for name in the directory given by the variable dirVar.  Found: name is
// replaced by the normalised full name (cut to size - 1) and the result is
// 1; not found: 0 and name unchanged.
int16_t FileEnvFind(char *name, size_t size, const char *fileVar, const char *dirVar);
template <size_t N> int16_t FileEnvFind(char (&name)[N], const char *fileVar, const char *dirVar) {
    return FileEnvFind(name, N, fileVar, dirVar);
}
// Opens name for reading and writing, exclusively, trying the same three
// places as FileEnvFind; the first handle obtained, or -1.
int16_t FileEnvOpen(const char *name, const char *fileVar, const char *dirVar);

// Reads the next line (without its LF or CR LF) into buf; a line longer
// than the buffer comes in pieces of size - 1 bytes.  Result: bytes taken
// from the file, 0 at the end of the file.  Lines and tokens are read from
// files (a handle of FileOpen or FileCreate); the standard streams give 0.
uint16_t FileReadLine(int16_t fd, char *buf, uint16_t size);
// Reads the line that ends just before the current position (which stands
// at the start of a line) and leaves the position at its first byte.
// Result: bytes delivered counting the cut line end; 0 at the file start.
uint16_t FileReadLineReverse(int16_t fd, char *buf, uint16_t size);
// Reads one token ended by a byte of delims (or NUL); CR and LF are
// skipped.  1 when a token was read (also an empty one), 0 at the end of
// the file before a delimiter.
int16_t FileReadToken(int16_t fd, char *buf, uint16_t size, const char *delims);

// A 12-character name YYMDHmmS.Shh made from the clock, in buf (13 bytes).
char *FileMakeUniqueName(char *buf);
// Copies count bytes from src at srcOffset to dst at dstOffset, which may
// be the same file unless the destination range lies ahead of the source
// range and overlaps it.  1 when copied, 0 when no copy buffer was had.
int16_t FileCopy(int16_t dst, uint32_t dstOffset, int16_t src, uint32_t srcOffset, uint32_t count);
// 1 if the character cannot stand in a file name, else 0.
int16_t FileDelim(uint8_t c);
