// The host mapping of DOS names (see hostfs.h).  Owns the drive table read
// from QV_DRIVES and a small cache of directory listings with their 8.3
// names.  Invariants:
//   1. driveDir[d] is an absolute host path without trailing '/' (except
//      "/" itself) for every mapped drive d; driveReal[d] is its real path
//      when it exists (used to find the working directory's drive).
//   2. A cached listing is used only while the directory's device, inode
//      and modification time are unchanged, and either it was read more
//      than a second after that modification time or it was read less
//      than a second ago: a change by another process in the same clock
//      tick as the listing goes unseen for a second at most.  The
//      process's own creates, deletes and renames change the cached
//      listing in place (HostNoteAdded, HostNoteRemoved), which counts as
//      reading it then; so a run lists a directory about once.
//   4. dirNames maps a host directory and a component as a name gave it
//      to the host path of the directory it resolved to; it is used
//      without looking again until the process removes or renames a
//      directory, or creates one (HostForgetDir, HostNoteAdded), so that
//      the directories on the way to a file are matched about once a run.
//   3. Within a listing every shortName is unique (case ignored); valid
//      8.3 names keep their own name, and aliases are numbered in byte
//      order of the long names.  The entries themselves stand in no
//      particular order (as the host lists them).
#include "platform/hostfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "platform/bytes.h"
#include "platform/qvassert.h"

namespace {

constexpr int kDrives = 26;
constexpr size_t kMaxListings = 64;
constexpr size_t kMaxDirNames = 256;

struct Listing {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    timespec readAt;
    std::vector<HostEntry> entries;
};

// The module's state lives on the heap and is never destroyed, so that
// exit handlers that write files still find it.
struct State {
    bool initialized = false;
    bool mapped[kDrives + 1] = {};
    std::string driveDir[kDrives + 1];
    std::string driveReal[kDrives + 1];
    std::map<std::string, Listing> listings;
    std::unordered_map<std::string, std::string> dirNames; // invariant 4
    bool hold = false;        // HostFsHoldNames: the two below are kept
    std::string cwd;          // the working directory, "" while not known
    uint32_t readyDrives = 0; // bit d: drive d found ready
};

State &St() {
    static State *state = new State();
    return *state;
}

// The working directory (found once while names are held); false when it
// cannot be found.
bool WorkingDir(std::string *dir) {
    if (St().hold && !St().cwd.empty()) {
        *dir = St().cwd;
        return true;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    *dir = cwd;
    if (St().hold)
        St().cwd = *dir;
    return true;
}

bool EqualNoCase(const std::string &a, const char *b, size_t blen) {
    return a.size() == blen && AsciiSameBytes(a.data(), b, blen);
}

// Removes trailing slashes (keeping "/") and makes a relative path absolute.
std::string NormalDir(std::string dir) {
    if (dir.empty())
        return dir;
    if (dir[0] != '/') {
        std::string cwd;
        if (!WorkingDir(&cwd))
            return std::string();
        dir = cwd + "/" + dir;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

void MapDrive(int d, const std::string &dir) {
    std::string norm = NormalDir(dir);
    if (norm.empty())
        return;
    St().mapped[d] = true;
    St().driveDir[d] = norm;
    char real[PATH_MAX];
    St().driveReal[d] = realpath(norm.c_str(), real) != nullptr ? std::string(real) : norm;
}

// QV_DRIVES: "L=dir;L=dir...".  Entries that are not of that form are ignored.
void ParseDrives(const char *mapping) {
    std::string s = mapping;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        std::string item = s.substr(start, end - start);
        char letter = item.size() >= 3 ? AsciiUpper(item[0]) : 0;
        if (letter >= 'A' && letter <= 'Z' && item[1] == '=') {
            MapDrive(letter - 'A' + 1, item.substr(2));
        }
        start = end + 1;
    }
}

void EnsureInit() {
    if (!St().initialized)
        HostFsReset();
}

bool ValidDrive(int drive) {
    EnsureInit();
    return drive >= 1 && drive <= kDrives && St().mapped[drive];
}

// Characters that may stand in an 8.3 name besides letters and digits.
bool ShortChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The path of name inside dir.
std::string Join(const std::string &dir, const std::string &name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool IsDirEntry(const std::string &dir, const dirent *de) {
    if (de->d_type == DT_DIR)
        return true;
    if (de->d_type != DT_LNK && de->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    return stat(Join(dir, de->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TimeLess(const timespec &a, const timespec &b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The alias stem of a long name: up to six valid characters of the base
// name, and up to three of the extension (after the last dot).
void AliasParts(const std::string &name, std::string *stem, std::string *ext) {
    size_t first = name.find_first_not_of('.');
    if (first == std::string::npos)
        first = name.size();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < first)
        dot = name.size();
    stem->clear();
    ext->clear();
    for (size_t i = first; i < dot && stem->size() < 6; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c != '.' && ShortChar(c))
            stem->push_back(AsciiUpper(name[i]));
    }
    for (size_t i = dot + 1; i < name.size() && ext->size() < 3; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c != '.' && ShortChar(c))
            ext->push_back(AsciiUpper(name[i]));
    }
}

std::string UpperString(const std::string &s) {
    std::string u = s;
    for (char &c : u)
        c = AsciiUpper(c);
    return u;
}

// The alias of entry i's long name: its stem, a "~n" tail and its
// extension, with the lowest n from next[stem.ext] on that no other name
// has taken; it is taken for entry i.
std::string NextAlias(const std::vector<HostEntry> &entries, size_t i,
                      std::unordered_map<std::string, size_t> &taken,
                      std::unordered_map<std::string, unsigned> &next) {
    std::string stem, ext;
    AliasParts(entries[i].name, &stem, &ext);
    std::string key = stem + "." + ext;
    unsigned n = next.count(key) ? next[key] : 1;
    std::string alias;
    for (;; n++) {
        std::string num = std::to_string(n);
        num.insert(num.begin(), '~');
        if (num.size() > 8)
            break; // cannot happen within one directory's limits
        alias = stem.substr(0, 8 - num.size());
        alias += num;
        if (!ext.empty()) {
            alias += '.';
            alias += ext;
        }
        if (taken.emplace(alias, i).second)
            break;
    }
    next[key] = n + 1;
    return alias;
}

// Gives every entry its 8.3 name (invariant 3), whatever the order of the
// entries: a valid 8.3 name keeps its own, the first in byte order of the
// names that differ only in case; the others get aliases numbered in byte
// order of their names (only they are sorted, and they are few).
void AssignShortNames(std::vector<HostEntry> &entries) {
    std::unordered_map<std::string, size_t> taken; // an 8.3 name, and who has it
    taken.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        entries[i].shortName[0] = 0;
        if (!HostIsShortName(entries[i].name.c_str()))
            continue;
        auto [at, fresh] = taken.emplace(UpperString(entries[i].name), i);
        if (!fresh && entries[i].name < entries[at->second].name)
            at->second = i;
    }
    for (const auto &[up, i] : taken)
        memcpy(entries[i].shortName, up.c_str(), up.size() + 1);
    std::vector<size_t> rest;
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i].shortName[0] == 0)
            rest.push_back(i);
    std::sort(rest.begin(), rest.end(),
              [&](size_t a, size_t b) { return entries[a].name < entries[b].name; });
    std::unordered_map<std::string, unsigned> next;
    for (size_t i : rest) {
        std::string alias = NextAlias(entries, i, taken, next);
        memcpy(entries[i].shortName, alias.c_str(), alias.size() + 1);
    }
}

uint32_t listingReads = 0;

bool ReadListing(const std::string &dir, Listing *out) {
    listingReads++;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    out->entries.clear();
    while (const dirent *de = readdir(d)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        HostEntry e;
        e.name = de->d_name;
        e.shortName[0] = 0;
        e.isDir = IsDirEntry(dir, de);
        out->entries.push_back(std::move(e));
    }
    closedir(d);
    AssignShortNames(out->entries);
    return true;
}

// Finds comp in the host directory dir: exactly, then without regard to
// case (first in byte order), then as a short alias.
bool MatchComponent(const std::string &dir, const std::string &comp, std::string *hostName,
                    bool *isDir) {
    struct stat st;
    if (lstat(Join(dir, comp).c_str(), &st) == 0) {
        *hostName = comp;
        struct stat target;
        *isDir = S_ISDIR(st.st_mode) ||
                 (S_ISLNK(st.st_mode) && stat(Join(dir, comp).c_str(), &target) == 0 &&
                  S_ISDIR(target.st_mode));
        return true;
    }
    const std::vector<HostEntry> *list = HostListDir(dir);
    if (list == nullptr)
        return false;
    const HostEntry *first = nullptr;
    for (const HostEntry &e : *list)
        if (EqualNoCase(e.name, comp.c_str(), comp.size()) && (!first || e.name < first->name))
            first = &e;
    if (first != nullptr) {
        *hostName = first->name;
        *isDir = first->isDir;
        return true;
    }
    if (comp.size() > 12)
        return false;
    for (const HostEntry &e : *list) {
        if (EqualNoCase(std::string(e.shortName), comp.c_str(), comp.size())) {
            *hostName = e.name;
            *isDir = e.isDir;
            return true;
        }
    }
    return false;
}

bool BadComponentChar(unsigned char c, bool wild) {
    if (c < 0x20 || c == 0x7F)
        return true;
    if (!wild && (c == '*' || c == '?'))
        return true;
    return strchr("\"<>|:", c) != nullptr;
}

// Splits path into components with "." dropped and ".." applied to the
// components before it; false when ".." would climb above the root.
bool SplitPath(const char *path, std::vector<std::string> *comps, bool wildLeaf) {
    const char *p = path;
    while (*p != 0) {
        const char *end = p;
        while (*end != 0 && *end != '\\' && *end != '/')
            end++;
        std::string comp(p, static_cast<size_t>(end - p));
        bool last = *end == 0;
        p = *end == 0 ? end : end + 1;
        if (comp.empty() || comp == ".")
            continue;
        if (comp == "..") {
            if (comps->empty())
                return false;
            comps->pop_back();
            continue;
        }
        if (comp.size() > NAME_MAX)
            return false;
        for (char c : comp) {
            if (BadComponentChar(static_cast<unsigned char>(c), wildLeaf && last))
                return false;
        }
        comps->push_back(std::move(comp));
    }
    return true;
}

// The working directory relative to the current drive's directory, with
// '/' separators ("" at its root); false when the drive is not current.
bool CwdRelative(int drive, std::string *rel) {
    rel->clear();
    if (!ValidDrive(drive) || drive != HostCurrentDrive())
        return false;
    std::string dir;
    if (!WorkingDir(&dir))
        return false;
    const std::string &r = St().driveReal[drive];
    const char *p = dir.c_str() + (r == "/" ? 0 : r.size());
    while (*p == '/')
        p++;
    *rel = p;
    return true;
}

// The working directory's components relative to the drive's directory
// (none when the drive is not the current one).
void CurrentComponents(int drive, std::vector<std::string> *comps) {
    std::string rel;
    if (!CwdRelative(drive, &rel))
        return;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos)
            end = rel.size();
        if (end > start)
            comps->push_back(rel.substr(start, end - start));
        start = end + 1;
    }
}

HostResolveCode ParseDrive(const char **name, int *drive) {
    const char *s = *name;
    if (s[0] != 0 && s[1] == ':') {
        char letter = AsciiUpper(s[0]);
        *name = s + 2;
        if (letter == '*') {
            *drive = HostCurrentDrive();
        } else if (letter >= 'A' && letter <= 'Z') {
            *drive = letter - 'A' + 1;
        } else {
            return HR_BAD_NAME;
        }
    } else {
        *drive = HostCurrentDrive();
    }
    if (!ValidDrive(*drive))
        return HR_NO_DRIVE;
    if (!HostDriveReady(*drive))
        return HR_NOT_READY;
    return HR_OK;
}

} // namespace

void HostFsReset() {
    St().initialized = true;
    for (int d = 0; d <= kDrives; d++) {
        St().mapped[d] = false;
        St().driveDir[d].clear();
        St().driveReal[d].clear();
    }
    MapDrive(3, "/");
    const char *mapping = getenv("QV_DRIVES");
    if (mapping != nullptr)
        ParseDrives(mapping);
    St().listings.clear();
    St().dirNames.clear();
    St().cwd.clear();
    St().readyDrives = 0;
}

const std::string *HostDriveDir(int drive) {
    return ValidDrive(drive) ? &St().driveDir[drive] : nullptr;
}

uint32_t HostDriveMap() {
    EnsureInit();
    uint32_t map = 0;
    for (int d = 1; d <= kDrives; d++) {
        if (St().mapped[d])
            map |= 1u << (d - 1);
    }
    return map;
}

bool HostDriveReady(int drive) {
    if (!ValidDrive(drive))
        return false;
    uint32_t bit = 1u << drive;
    if (St().hold && (St().readyDrives & bit) != 0)
        return true;
    struct stat st;
    bool ready = stat(St().driveDir[drive].c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (ready && St().hold)
        St().readyDrives |= bit;
    return ready;
}

void HostFsHoldNames(bool hold) {
    St().hold = hold;
    St().cwd.clear();
    St().readyDrives = 0;
}

int HostCurrentDrive() {
    EnsureInit();
    std::string dir;
    if (!WorkingDir(&dir))
        return 0;
    const char *cwd = dir.c_str();
    size_t cwdLen = dir.size();
    int best = 0;
    size_t bestLen = 0;
    for (int d = 1; d <= kDrives; d++) {
        if (!St().mapped[d])
            continue;
        const std::string &r = St().driveReal[d];
        bool inside = r == "/" || (cwdLen >= r.size() && memcmp(cwd, r.data(), r.size()) == 0 &&
                                   (cwd[r.size()] == '/' || cwd[r.size()] == 0));
        if (inside && (best == 0 || r.size() > bestLen)) {
            best = d;
            bestLen = r.size();
        }
    }
    return best;
}

bool HostCurrentDir(int drive, std::string *dosPath) {
    dosPath->clear();
    if (!ValidDrive(drive))
        return false;
    std::string rel;
    if (CwdRelative(drive, &rel)) {
        for (char c : rel)
            dosPath->push_back(c == '/' ? '\\' : c);
    }
    return true;
}

std::string HostVolumeLabel(int drive) {
    if (!ValidDrive(drive))
        return std::string();
    const std::string &dir = St().driveDir[drive];
    return UpperString(dir.substr(dir.rfind('/') + 1));
}

HostResolveCode HostResolve(const char *dosName, HostPath *out, bool wildLeaf) {
    *out = HostPath();
    if (dosName == nullptr)
        return HR_BAD_NAME;
    const char *rest = dosName;
    HostResolveCode rc = ParseDrive(&rest, &out->drive);
    if (rc != HR_OK)
        return rc;
    std::vector<std::string> comps;
    if (*rest != '\\' && *rest != '/')
        CurrentComponents(out->drive, &comps);
    if (!SplitPath(rest, &comps, wildLeaf))
        return HR_BAD_NAME;
    std::string dir = St().driveDir[out->drive];
    for (size_t i = 0; i + 1 < comps.size(); i++) {
        std::string key = dir + '\0' + comps[i];
        auto known = St().dirNames.find(key);
        if (known != St().dirNames.end()) {
            dir = known->second;
            continue;
        }
        std::string hostName;
        bool isDir = false;
        if (!MatchComponent(dir, comps[i], &hostName, &isDir) || !isDir)
            return HR_NO_PATH;
        dir = Join(dir, hostName);
        if (St().dirNames.size() >= kMaxDirNames)
            St().dirNames.clear();
        St().dirNames.emplace(std::move(key), dir);
    }
    if (comps.empty()) {
        out->host = out->parent = dir;
        out->exists = true;
        return HR_OK;
    }
    out->parent = dir;
    bool isDir = false;
    if (!wildLeaf && MatchComponent(dir, comps.back(), &out->leaf, &isDir)) {
        out->exists = true;
    } else {
        out->leaf = comps.back();
    }
    out->host = Join(dir, out->leaf);
    return HR_OK;
}

const std::vector<HostEntry> *HostListDir(const std::string &dir) {
    EnsureInit();
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto it = St().listings.find(dir);
    if (it != St().listings.end()) {
        const Listing &l = it->second;
        timespec settled = st.st_mtim, now, fresh = l.readAt;
        settled.tv_sec += 1;
        fresh.tv_sec += 1;
        clock_gettime(CLOCK_REALTIME, &now);
        if (l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
            l.mtime.tv_nsec == st.st_mtim.tv_nsec &&
            (TimeLess(settled, l.readAt) || TimeLess(now, fresh))) {
            return &l.entries;
        }
    }
    if (it == St().listings.end() && St().listings.size() >= kMaxListings)
        St().listings.clear();
    Listing fresh;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &fresh.readAt);
    if (!ReadListing(dir, &fresh))
        return nullptr;
    Listing &slot = St().listings[dir];
    slot = std::move(fresh);
    return &slot.entries;
}

void HostForgetDir(const std::string &dir) {
    St().listings.erase(dir);
    St().dirNames.clear();
}

namespace {

// The cached listing of dir, taken as read now with the directory's
// present state (invariant 2); null when none is cached or the directory
// is gone (the listing is then forgotten).
Listing *OwnChange(const std::string &dir) {
    auto it = St().listings.find(dir);
    if (it == St().listings.end())
        return nullptr;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
        St().listings.erase(it);
        return nullptr;
    }
    it->second.mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &it->second.readAt);
    return &it->second;
}

// True when the entry of the name can come or go without changing the 8.3
// name of any other: it is a valid short name (it keeps its own), no
// alias can be that name (it has no '~'), and no other entry is the same
// name in another case (the first of those in byte order keeps it).
bool StandsAlone(const std::vector<HostEntry> &entries, const std::string &name) {
    if (!HostIsShortName(name.c_str()) || name.find('~') != std::string::npos)
        return false;
    for (const HostEntry &e : entries)
        if (e.name != name && EqualNoCase(e.name, name.c_str(), name.size()))
            return false;
    return true;
}

// Invariant 3 after a change in place: the names are those a fresh
// listing of the same entries would give.
[[maybe_unused]] bool SameAsRenumbered(const std::vector<HostEntry> &entries) {
    std::vector<HostEntry> fresh = entries;
    AssignShortNames(fresh);
    for (size_t i = 0; i < entries.size(); i++)
        if (strcmp(fresh[i].shortName, entries[i].shortName) != 0)
            return false;
    return true;
}

} // namespace

// A change in place adds or erases one entry; the other entries are
// numbered again only when the change can alter their names (a run adds
// and removes its own 8.3 names in a directory of many volumes, and pays
// nothing for them).
void HostNoteAdded(const std::string &dir, const std::string &name) {
    struct stat st;
    HostEntry e;
    e.name = name;
    e.shortName[0] = 0;
    e.isDir = stat(Join(dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (e.isDir)
        St().dirNames.clear(); // it may match a name better than before
    Listing *l = OwnChange(dir);
    if (l == nullptr)
        return;
    auto at = std::find_if(l->entries.begin(), l->entries.end(),
                           [&](const HostEntry &x) { return x.name == name; });
    if (at != l->entries.end()) {
        at->isDir = e.isDir;
        return;
    }
    bool alone = StandsAlone(l->entries, name);
    if (alone) {
        std::string up = UpperString(name);
        memcpy(e.shortName, up.c_str(), up.size() + 1);
    }
    l->entries.push_back(std::move(e));
    if (!alone)
        AssignShortNames(l->entries);
    QV_ASSERT(SameAsRenumbered(l->entries));
}

void HostNoteRemoved(const std::string &dir, const std::string &name) {
    Listing *l = OwnChange(dir);
    if (l == nullptr)
        return;
    auto at = std::find_if(l->entries.begin(), l->entries.end(),
                           [&](const HostEntry &x) { return x.name == name; });
    if (at == l->entries.end())
        return;
    bool alone = StandsAlone(l->entries, name);
    l->entries.erase(at);
    if (!alone)
        AssignShortNames(l->entries);
    QV_ASSERT(SameAsRenumbered(l->entries));
}

bool HostIsShortName(const char *name) {
    size_t base = 0, ext = 0;
    bool dot = false;
    for (const char *p = name; *p != 0; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '.') {
            if (dot || base == 0)
                return false;
            dot = true;
        } else if (!ShortChar(c)) {
            return false;
        } else if (dot) {
            if (++ext > 3)
                return false;
        } else if (++base > 8) {
            return false;
        }
    }
    return base > 0 && (!dot || ext > 0);
}

namespace {

// The 11-character name-and-extension form of a name or pattern.
void ToFcb(const char *s, char fcb[11]) {
    memset(fcb, ' ', 11);
    int i = 0;
    for (; *s != 0 && *s != '.'; s++) {
        if (*s == '*') {
            while (i < 8)
                fcb[i++] = '?';
        } else if (i < 8) {
            fcb[i++] = AsciiUpper(*s);
        }
    }
    if (*s == '.')
        s++;
    i = 8;
    for (; *s != 0; s++) {
        if (*s == '*') {
            while (i < 11)
                fcb[i++] = '?';
        } else if (i < 11 && *s != '.') {
            fcb[i++] = AsciiUpper(*s);
        }
    }
}

} // namespace

bool HostWildMatch(const char *pattern, const char *name83) {
    char p[11], n[11];
    ToFcb(pattern, p);
    ToFcb(name83, n);
    for (int i = 0; i < 11; i++) {
        if (p[i] != '?' && p[i] != n[i])
            return false;
    }
    return true;
}

bool HostHasWild(const char *text) {
    return strpbrk(text, "*?") != nullptr;
}

namespace {

// Local broken-down time of t, clamped to the range of packed dates.
struct tm DosTm(time_t t) {
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        memset(&tm, 0, sizeof tm);
        tm.tm_year = 80;
        tm.tm_mday = 1;
    } else if (tm.tm_year > 207) {
        memset(&tm, 0, sizeof tm);
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    return tm;
}

} // namespace

uint16_t HostPackDate(time_t t) {
    struct tm tm = DosTm(t);
    return static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

uint16_t HostPackTime(time_t t) {
    struct tm tm = DosTm(t);
    int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec; // a leap second
    return static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
}

time_t HostUnpackDateTime(uint16_t date, uint16_t time) {
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59) {
        return -1;
    }
    tm.tm_isdst = -1;
    return mktime(&tm);
}

uint32_t HostListingReads() {
    return listingReads;
}
