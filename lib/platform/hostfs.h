// The host mapping of DOS names: drive letters to host directories
// (QV_DRIVES; C: is / by default), the current drive and directory from
// the process's working directory, resolution of a DOS name component by
// component (exactly, then without regard to case, then as a short alias),
// the 8.3 names and aliases a directory listing reports, DOS wildcard
// matching and packed dates.  Only the platform calls (dos*.cpp) use this
// module, apart from tests, which call HostFsReset after changing
// QV_DRIVES or the working directory.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Reads QV_DRIVES again and forgets every cached directory listing.
// Called on first use; tests call it after setenv("QV_DRIVES") or chdir.
void HostFsReset();
// While names are held, the working directory and which drives are ready
// are found once and taken as found (a run changes neither); releasing
// forgets them.  Off at the start.
void HostFsHoldNames(bool hold);

// Drives are numbered 1 (A) to 26 (Z).
const std::string *HostDriveDir(int drive); // host directory, null if unmapped
uint32_t HostDriveMap();                    // bit n-1 for each mapped drive n
bool HostDriveReady(int drive);             // mapped and its directory exists
// The drive whose directory holds the working directory (longest match),
// or 0 when none does.
int HostCurrentDrive();
// The drive's current directory relative to its root, backslash-separated,
// host spelling, "" for the root.  False for an unmapped drive.
bool HostCurrentDir(int drive, std::string *dosPath);
// The drive's volume label: the last component of its host directory,
// upper-cased ("" for a drive mapped to /).
std::string HostVolumeLabel(int drive);

// Result of HostResolve.
enum HostResolveCode {
    HR_OK = 0,
    HR_NO_DRIVE,  // no such drive letter, or a name without drive while no
                  // drive holds the working directory
    HR_NOT_READY, // the drive's host directory does not exist
    HR_BAD_NAME,  // empty, a bad character, wildcards, ".." above the root
    HR_NO_PATH,   // a directory on the way does not exist
};

struct HostPath {
    int drive = 0;
    std::string host;    // full host path of the name
    std::string parent;  // host directory that holds (or would hold) the leaf
    std::string leaf;    // last component: host spelling when it exists,
                         // else as given ("" when the name is a drive's root)
    bool exists = false; // the leaf names an existing entry
};

// Resolves a DOS name (drive optional, '\' or '/' separators, relative to
// the drive's current directory unless it starts with a separator).  With
// wildLeaf, the last component may hold wildcards and is not looked up
// (parent and leaf are set; exists is false).
HostResolveCode HostResolve(const char *dosName, HostPath *out, bool wildLeaf = false);

// One entry of a host directory, as searches and resolution see it.
struct HostEntry {
    std::string name;   // host name
    char shortName[13]; // the 8.3 name reported for it (valid name or alias)
    bool isDir;
};
// The entries of a host directory in no particular order ("." and ".."
// left out), each with its 8.3 name.  The result stays valid until
// the next call of this module.  Null when the directory cannot be read.
const std::vector<HostEntry> *HostListDir(const std::string &dir);
// Forgets the cached listing of a directory (one that was removed or
// renamed).
void HostForgetDir(const std::string &dir);
// The process has just created (or renamed to) the entry name in dir, or
// deleted (or renamed away) that entry: a cached listing of dir is
// changed to match.
void HostNoteAdded(const std::string &dir, const std::string &name);
void HostNoteRemoved(const std::string &dir, const std::string &name);
// Directories read so far (tests).
uint32_t HostListingReads();

// True when name is a valid 8.3 name, case ignored.
bool HostIsShortName(const char *name);
// DOS wildcard matching of pattern against an 8.3 name, case ignored:
// both are compared in their 11-character name-and-extension form, '*'
// filling its part with '?', '?' matching any character or the padding.
bool HostWildMatch(const char *pattern, const char *name83);
// True when the text holds '*' or '?'.
bool HostHasWild(const char *text);

// Packed DOS date and time of a host time stamp (local time; dates before
// 1980 give 1 January 1980, after 2107 give 31 December 2107).
uint16_t HostPackDate(time_t t);
uint16_t HostPackTime(time_t t);
// The host time stamp of a packed date and time (local time); -1 if invalid.
time_t HostUnpackDateTime(uint16_t date, uint16_t time);
