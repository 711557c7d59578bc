// Power cuts replayed: the host calls that change files (recorded through
// the platform seam's recorder, in a forked child that runs a program's
// main) are replayed on a model of a disk that keeps only what was made
// durable.  A file's data reaches the disk with its sync (fdatasync);
// until then its unsynced bytes may be lost, kept, or kept in part (4 KiB
// pages).  A name made, renamed or removed reaches the disk only with a
// sync of its directory; until then any prefix of the directory's pending
// changes may be there (directories apart).
// For each point of the run (after each recorded call) the crash states
// are made from those choices, told apart by their bytes, and each is
// laid out in the run's directory again, with every file under the inode
// the run gave it (hard links kept beside the directory), so that what
// the journal knows of a file's identity still holds.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hostfs.h"
#include "platform/seam.h"
#include "support/files.h"

namespace support {

// One recorded change, as the parent reads it back.
struct PcEvent {
    SeamChange kind;
    uint64_t inode = 0;   // of the descriptor, or of the file created
    uint64_t offset = 0;  // written at
    uint64_t size = 0;    // bytes written, or the new length
    std::string path;     // relative to the run's directory
    std::string path2;    // rename's new name
    std::string data;     // bytes written
    bool success = false; // the marker: the program's main returned 0 here
};

// ---------------------------------------------------------------- the recorder (in the child)

struct PcRecorderState {
    int log = -1;     // where the events go
    std::string root; // the run's directory (host path, with a final '/')
    std::string keep; // where every file made gets a second name
};
inline PcRecorderState &PcRec() {
    static PcRecorderState s;
    return s;
}

inline void PcPut(const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t r = write(PcRec().log, p, n);
        if (r <= 0)
            _exit(98);
        p += r;
        n -= static_cast<size_t>(r);
    }
}

// Relative to the run's directory; false for a path outside it.
inline bool PcRelative(const char *path, std::string *rel) {
    if (path == nullptr)
        return false;
    std::string p = path;
    std::string root = PcRec().root;
    if (p + "/" == root) {
        *rel = "";
        return true;
    }
    if (p.rfind(root, 0) != 0)
        return false;
    *rel = p.substr(root.size());
    return true;
}

inline void PcWrite(SeamChange kind, uint64_t inode, uint64_t offset, uint64_t size,
                    const std::string &a, const std::string &b, const void *data) {
    uint8_t k = kind;
    uint32_t la = static_cast<uint32_t>(a.size()), lb = static_cast<uint32_t>(b.size());
    uint64_t dataLen = kind == SEAM_WROTE ? size : 0;
    PcPut(&k, 1);
    PcPut(&inode, 8);
    PcPut(&offset, 8);
    PcPut(&size, 8);
    PcPut(&la, 4);
    PcPut(&lb, 4);
    PcPut(a.data(), la);
    PcPut(b.data(), lb);
    if (dataLen > 0)
        PcPut(data, dataLen);
}

inline uint64_t PcInode(int fd) {
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

inline void PcRecorder(const SeamChangeRecord &c) {
    std::string a, b;
    switch (c.kind) {
    case SEAM_WROTE:
    case SEAM_RESIZED:
    case SEAM_SYNCED: PcWrite(c.kind, PcInode(c.fd), c.offset, c.size, "", "", c.data); return;
    case SEAM_CREATED: {
        if (!PcRelative(c.path, &a))
            return;
        uint64_t ino = PcInode(c.fd);
        std::string keep = PcRec().keep + "/" + std::to_string(ino);
        if (link(c.path, keep.c_str()) != 0)
            _exit(97);
        PcWrite(c.kind, ino, 0, 0, a, "", nullptr);
        return;
    }
    case SEAM_RENAMED:
        if (PcRelative(c.path, &a) && PcRelative(c.path2, &b))
            PcWrite(c.kind, 0, 0, 0, a, b, nullptr);
        return;
    default:
        if (PcRelative(c.path, &a))
            PcWrite(c.kind, 0, 0, 0, a, "", nullptr);
        return;
    }
}

// The marker written when the program's main has returned success.
inline void PcMarkSuccess() {
    PcWrite(static_cast<SeamChange>(255), 0, 0, 0, "", "", nullptr);
}

inline std::vector<PcEvent> PcReadLog(const std::string &path) {
    std::string bytes = Slurp(path);
    std::vector<PcEvent> out;
    size_t at = 0;
    auto take = [&](void *dst, size_t n) {
        if (at + n > bytes.size())
            return false;
        std::memcpy(dst, bytes.data() + at, n);
        at += n;
        return true;
    };
    for (;;) {
        uint8_t k;
        uint32_t la, lb;
        PcEvent e;
        if (!take(&k, 1) || !take(&e.inode, 8) || !take(&e.offset, 8) || !take(&e.size, 8) ||
            !take(&la, 4) || !take(&lb, 4))
            break;
        e.path = bytes.substr(at, la);
        at += la;
        e.path2 = bytes.substr(at, lb);
        at += lb;
        e.kind = static_cast<SeamChange>(k);
        e.success = k == 255;
        if (e.kind == SEAM_WROTE) {
            e.data = bytes.substr(at, e.size);
            at += e.size;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// ---------------------------------------------------------------- the disk's model

constexpr uint64_t PC_DIR = 0;   // the inode given to a directory's names
constexpr size_t PC_PAGE = 4096; // the unit a torn write keeps or loses

struct PcFile {
    std::string durable, current;
};
using PcNames = std::map<std::string, uint64_t>; // relative path -> inode

// A change of names not yet durable: the names it sets (none: removed).
struct PcNameChange {
    std::vector<std::pair<std::string, std::optional<uint64_t>>> sets;
    std::set<std::string> dirs; // the directories whose sync makes it durable
};

inline std::string PcParent(const std::string &rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? "" : rel.substr(0, slash);
}

struct PcDisk {
    std::map<uint64_t, PcFile> files;
    PcNames durable, current;
    std::vector<PcNameChange> pending;

    void Apply(const PcEvent &e) {
        switch (e.kind) {
        case SEAM_CREATED:
            files[e.inode] = PcFile{};
            Name({{e.path, e.inode}}, {PcParent(e.path)});
            break;
        case SEAM_WROTE:
            if (auto f = files.find(e.inode); f != files.end()) {
                std::string &c = f->second.current;
                if (c.size() < e.offset + e.size)
                    c.resize(e.offset + e.size, '\0');
                c.replace(e.offset, e.size, e.data);
            }
            break;
        case SEAM_RESIZED:
            if (auto f = files.find(e.inode); f != files.end())
                f->second.current.resize(e.size, '\0');
            break;
        case SEAM_SYNCED:
            if (auto f = files.find(e.inode); f != files.end())
                f->second.durable = f->second.current;
            break;
        case SEAM_REMOVED:
        case SEAM_GONE_DIR: Name({{e.path, std::nullopt}}, {PcParent(e.path)}); break;
        case SEAM_RENAMED:
            if (auto n = current.find(e.path); n != current.end())
                Name({{e.path, std::nullopt}, {e.path2, n->second}},
                     {PcParent(e.path), PcParent(e.path2)});
            break;
        case SEAM_MADE_DIR: Name({{e.path, PC_DIR}}, {PcParent(e.path)}); break;
        case SEAM_SYNCED_DIR: {
            std::vector<PcNameChange> left;
            for (PcNameChange &c : pending)
                if (c.dirs.count(e.path) != 0)
                    Set(&durable, c);
                else
                    left.push_back(c);
            pending = left;
            break;
        }
        default: break;
        }
    }
    void Name(std::vector<std::pair<std::string, std::optional<uint64_t>>> sets,
              std::set<std::string> dirs) {
        PcNameChange c{std::move(sets), std::move(dirs)};
        Set(&current, c);
        pending.push_back(c);
    }
    static void Set(PcNames *names, const PcNameChange &c) {
        for (const auto &[name, inode] : c.sets)
            if (inode)
                (*names)[name] = *inode;
            else
                names->erase(name);
    }
    // Files whose data is not all durable.
    std::vector<uint64_t> Dirty() const {
        std::vector<uint64_t> out;
        for (const auto &[ino, f] : files)
            if (f.durable != f.current)
                out.push_back(ino);
        return out;
    }
};

// How one file's unsynced data stands after the cut.
enum PcData : int { PC_LOST = -1, PC_KEPT = -2 }; // or the one page kept (>= 0)

// The 4 KiB pages in which the file's unsynced data differs.
inline std::vector<size_t> PcDirtyPages(const PcFile &f) {
    std::vector<size_t> pages;
    size_t n = std::max(f.durable.size(), f.current.size());
    for (size_t p = 0; p * PC_PAGE < n; p++) {
        size_t lo = p * PC_PAGE, hi = std::min(n, lo + PC_PAGE);
        std::string a = f.durable.size() > lo ? f.durable.substr(lo, hi - lo) : "";
        std::string b = f.current.size() > lo ? f.current.substr(lo, hi - lo) : "";
        if (a != b)
            pages.push_back(p);
    }
    return pages;
}

inline std::string PcBytes(const PcFile &f, int data) {
    if (data == PC_LOST)
        return f.durable;
    if (data == PC_KEPT)
        return f.current;
    std::string out = f.durable;
    size_t lo = static_cast<size_t>(data) * PC_PAGE;
    size_t hi = std::min(lo + PC_PAGE, f.current.size());
    if (lo < hi) {
        if (out.size() < hi)
            out.resize(hi, '\0');
        out.replace(lo, hi - lo, f.current, lo, hi - lo);
    }
    return out;
}

// One crash state: the names on the disk and each file's bytes.
struct PcState {
    PcNames names;
    std::map<uint64_t, std::string> bytes;
};

// The names after the cut: the durable ones with the chosen pending
// changes (in their order); a name whose directory is not there is gone.
inline PcNames PcNamesWith(const PcDisk &d, const std::vector<bool> &chosen) {
    PcNames names = d.durable;
    for (size_t i = 0; i < d.pending.size(); i++)
        if (chosen[i])
            PcDisk::Set(&names, d.pending[i]);
    PcNames out;
    for (const auto &[name, inode] : names) {
        bool reachable = true;
        for (std::string p = PcParent(name); !p.empty() && reachable; p = PcParent(p))
            reachable = names.count(p) != 0 && names.at(p) == PC_DIR;
        if (reachable)
            out[name] = inode;
    }
    return out;
}

// The choices of pending name changes tried at a point: the changes of
// one directory reach the disk in the order made (any prefix of them),
// those of different directories each on their own.  Past 64 choices,
// one directory's prefixes at a time, the others' changes all there or
// none.
inline std::vector<std::vector<bool>> PcNameChoices(const std::vector<PcNameChange> &pending) {
    std::map<std::set<std::string>, std::vector<size_t>> groups;
    for (size_t i = 0; i < pending.size(); i++)
        groups[pending[i].dirs].push_back(i);
    std::vector<std::vector<size_t>> g;
    size_t product = 1;
    for (auto &[dirs, members] : groups) {
        g.push_back(members);
        product *= members.size() + 1;
    }
    std::vector<std::vector<bool>> out;
    auto choice = [&](const std::vector<size_t> &prefix) {
        std::vector<bool> c(pending.size());
        for (size_t k = 0; k < g.size(); k++)
            for (size_t m = 0; m < prefix[k]; m++)
                c[g[k][m]] = true;
        out.push_back(c);
    };
    if (product <= 64) {
        std::vector<size_t> prefix(g.size(), 0);
        for (size_t n = 0; n < product; n++) {
            size_t rest = n;
            for (size_t k = 0; k < g.size(); k++) {
                prefix[k] = rest % (g[k].size() + 1);
                rest /= g[k].size() + 1;
            }
            choice(prefix);
        }
        return out;
    }
    for (size_t k = 0; k < g.size(); k++)
        for (bool othersThere : {false, true})
            for (size_t len = 0; len <= g[k].size(); len++) {
                std::vector<size_t> prefix(g.size());
                for (size_t o = 0; o < g.size(); o++)
                    prefix[o] = othersThere ? g[o].size() : 0;
                prefix[k] = len;
                choice(prefix);
            }
    return out;
}

// The data choices tried at a point: all lost, all kept, each dirty file
// alone kept or lost, and each one's first, middle and last dirty page
// alone kept (the others kept, and lost).
inline std::vector<std::map<uint64_t, int>> PcDataChoices(const PcDisk &d) {
    std::vector<uint64_t> dirty = d.Dirty();
    std::vector<std::map<uint64_t, int>> out;
    auto all = [&](int data) {
        std::map<uint64_t, int> m;
        for (uint64_t ino : dirty)
            m[ino] = data;
        return m;
    };
    out.push_back(all(PC_LOST));
    if (dirty.empty())
        return out;
    out.push_back(all(PC_KEPT));
    for (uint64_t ino : dirty) {
        if (dirty.size() > 1) {
            auto m = all(PC_LOST);
            m[ino] = PC_KEPT;
            out.push_back(m);
            m = all(PC_KEPT);
            m[ino] = PC_LOST;
            out.push_back(m);
        }
        std::vector<size_t> pages = PcDirtyPages(d.files.at(ino));
        if (pages.size() < 2)
            continue;
        std::set<size_t> torn = {pages.front(), pages[pages.size() / 2], pages.back()};
        for (size_t p : torn)
            for (int others : {PC_KEPT, PC_LOST}) {
                auto m = all(others);
                m[ino] = static_cast<int>(p);
                out.push_back(m);
            }
    }
    return out;
}

inline PcState PcMake(const PcDisk &d, const std::vector<bool> &names,
                      const std::map<uint64_t, int> &data) {
    PcState s;
    s.names = PcNamesWith(d, names);
    for (const auto &[name, inode] : s.names) {
        if (inode == PC_DIR || s.bytes.count(inode) != 0)
            continue;
        auto f = d.files.find(inode);
        if (f == d.files.end())
            continue;
        auto c = data.find(inode);
        s.bytes[inode] = PcBytes(f->second, c == data.end() ? PC_KEPT : c->second);
    }
    return s;
}

inline uint64_t PcKey(const PcState &s) {
    std::string all;
    for (const auto &[name, inode] : s.names) {
        all += name + '\0' + std::to_string(inode) + '\0';
        if (auto b = s.bytes.find(inode); b != s.bytes.end())
            all += std::to_string(std::hash<std::string>()(b->second)) + '\0';
    }
    return std::hash<std::string>()(all);
}

// Lays the state out in root (emptied first), each file under its inode
// (keep holds a name of every inode the run had).
inline bool PcLayOut(const PcState &s, const std::string &root, const std::string &keep) {
    for (const auto &e : std::filesystem::directory_iterator(root))
        std::filesystem::remove_all(e.path());
    for (const auto &[name, inode] : s.names) {
        std::string at = root + "/" + name;
        if (inode == PC_DIR) {
            if (mkdir(at.c_str(), 0777) != 0)
                return false;
            continue;
        }
        std::string kept = keep + "/" + std::to_string(inode);
        Spit(kept, s.bytes.at(inode));
        if (link(kept.c_str(), at.c_str()) != 0)
            return false;
    }
    return true;
}

// Gives every file under root (at the start of the run) a name in keep.
inline void PcKeepAll(const std::string &root, const std::string &keep, PcDisk *disk) {
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = std::filesystem::relative(e.path(), root).string();
        if (e.is_directory()) {
            disk->durable[rel] = disk->current[rel] = PC_DIR;
            continue;
        }
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        uint64_t ino = st.st_ino;
        std::string kept = keep + "/" + std::to_string(ino);
        if (!std::filesystem::exists(kept))
            link(e.path().c_str(), kept.c_str());
        std::string bytes = Slurp(e.path().string());
        disk->files[ino] = PcFile{bytes, bytes};
        disk->durable[rel] = disk->current[rel] = ino;
    }
}

} // namespace support
