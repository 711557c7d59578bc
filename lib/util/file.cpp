// File names and file access on top of the platform's file calls.  Every
// name is normalised here (FileParse); every open goes through one fixed
// set of modes; lines and tokens are scanned in place in the platform's
// buffer (DOSPEEK) and the file position moves just past what was
// consumed, so that callers see the same positions as with byte-by-byte
// reading.  Messages go to fileMessageHook.
#include "util/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/api.h"
#include "platform/bytes.h"
#include "util/memapi.h"
#include "util/str.h"

void FileMessageToStderr(const char *text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

void (*fileMessageHook)(const char *text) = FileMessageToStderr;
int16_t errJmp = 0;
std::jmp_buf jumper;

// Find record of the one directory search (name at byte 23, at most 12
// characters) and its handle, always 1.
constexpr int FIND_NAME_MAX = 12;
constexpr uint16_t FIND_ATTRIBUTES = FILE_READONLY; // ordinary and read-only files
static FILEFINDBUF findRecord;
static uint16_t searchHandle = 1;

// Open modes for the share values 0 to 4.
static const uint16_t shareModes[5] = {OPEN_SHARE_DENYREADWRITE, OPEN_SHARE_DENYREADWRITE,
                                       OPEN_SHARE_DENYWRITE, OPEN_SHARE_DENYREAD,
                                       OPEN_SHARE_DENYNONE};

static void FileMessage(const char *text) {
    if (fileMessageHook != nullptr)
        fileMessageHook(text);
}

// Copies text into buf of size bytes, cut to size - 1 characters.
static void CopyCut(char *buf, size_t size, const std::string &text) {
    if (size == 0)
        return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

// ---------------------------------------------------------------- names

// The current directory of drive (0 current, 1 A ...) as the prefix
// "\DIR\SUB\" ("\" for the root); false when the drive has none.
static bool CurrentDirPrefix(uint16_t drive, std::string *prefix) {
    char dir[260];
    uint16_t len = sizeof dir;
    if (DOSQCURDIR(drive, dir, &len) != 0)
        return false;
    dir[len < sizeof dir ? len : sizeof dir - 1] = '\0';
    StringUpper(dir);
    std::string text = std::string("\\") + dir;
    if (text.size() > 1 && text.back() != '\\')
        text += '\\';
    prefix->swap(text);
    return true;
}

static char CurrentDriveLetter() {
    uint16_t drive = 0;
    uint32_t map = 0;
    if (DOSQCURDISK(&drive, &map) != 0 || drive < 1 || drive > 26)
        return 'C';
    return static_cast<char>('A' + drive - 1);
}

// Splits off or supplies the drive; returns the drive number to ask for
// the current directory (0: the current drive).
static uint16_t ParseDrive(std::string *name) {
    if (name->size() < 2 || (*name)[1] != ':') {
        *name = std::string{CurrentDriveLetter(), ':'} + *name;
        return 0;
    }
    char letter = (*name)[0];
    if (letter == '*')
        return 0;
    if (letter < 'A' || letter > 'Z')
        return 0xFFFF; // no such drive
    return static_cast<uint16_t>(letter - 'A' + 1);
}

bool FileParse(char *name, size_t size) {
    if (name == nullptr || size == 0)
        return false;
    std::string text(name, strnlen(name, size));
    for (char &c : text) {
        if (c == '/')
            c = '\\';
        c = AsciiUpper(c);
    }
    uint16_t drive = ParseDrive(&text);
    std::string path = text.substr(2);
    bool absolute = !path.empty() &&
                    (path[0] == '\\' || (path[0] == '*' && path.find('\\') != std::string::npos));
    std::string prefix;
    if (!absolute && drive != 0xFFFF && CurrentDirPrefix(drive, &prefix))
        path = prefix + path;
    std::string full = text.substr(0, 2) + path;
    FileRemoveDotDirs(full.data() + 2);
    full.resize(std::strlen(full.c_str()));
    CopyCut(name, size, full);
    return full.size() < size;
}

bool FileIsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool FileSameName(const char *a, const char *b) {
    for (;; a++, b++) {
        char x = *a == '/' ? '\\' : AsciiUpper(*a), y = *b == '/' ? '\\' : AsciiUpper(*b);
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

std::string FileShownName(const char *name) {
    std::string shown(4096, '\0');
    DosQHostName(name, shown.data(), static_cast<uint16_t>(shown.size()));
    shown.resize(std::strlen(shown.c_str()));
    return shown;
}

int FileExtensionDot(const char *name) {
    int dot = -1;
    for (int i = 0; name[i] != '\0'; i++) {
        if (name[i] == '.')
            dot = i;
        else if (FileIsSeparator(name[i]) || name[i] == ':')
            dot = -1;
    }
    return dot;
}

bool FileSetExtension(char *name, size_t size, const char *ext) {
    int dot = FileExtensionDot(name);
    size_t base = dot >= 0 ? static_cast<size_t>(dot) : std::strlen(name);
    if (base + std::strlen(ext) + 1 > size)
        return false;
    std::strcpy(name + base, ext);
    return true;
}

// Removes the first "..\" with the directory before it, while both the
// directory and the one above it lie below the first character.
static bool RemoveOneDotDot(char *path) {
    char *dots = std::strstr(path, "..\\");
    if (dots == nullptr || dots == path)
        return false;
    char *b1 = dots - 1;
    while (b1 > path && *b1 != '\\')
        b1--;
    if (b1 <= path)
        return false;
    char *b0 = b1 - 1;
    while (b0 > path && *b0 != '\\')
        b0--;
    if (b0 <= path)
        return false;
    std::memmove(b0, dots + 2, std::strlen(dots + 2) + 1);
    return true;
}

void FileRemoveDotDirs(char *path) {
    while (RemoveOneDotDot(path)) {
    }
    while (char *p = std::strstr(path, "\\.\\")) {
        std::memmove(p, p + 2, std::strlen(p + 2) + 1);
    }
}

// ---------------------------------------------------------------- access

int16_t FileCreate(const char *name) {
    if (std::strchr(name, ' ') != nullptr) {
        FileMessage("Filename contains space");
        return -1;
    }
    int16_t fd = -1;
    uint16_t action = 0;
    if (DOSOPEN(name, &fd, &action, 0, FILE_NORMAL, FILE_TRUNCATE | FILE_CREATE,
                OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, 0) != 0) {
        return -1;
    }
    return static_cast<int16_t>(fd);
}

int16_t FileOpen(const char *name, int16_t mode, int16_t share) {
    if (std::strchr(name, ' ') != nullptr) {
        FileMessage("Filename contains space");
        return -1;
    }
    if (mode < 0 || mode > 2) {
        FileMessage("FileOpen - invalid mode");
        return -1;
    }
    if (share < 0 || share > 4) {
        FileMessage("FileOpen - invalid share");
        return -1;
    }
    int16_t fd = -1;
    uint16_t action = 0;
    uint16_t openMode = static_cast<uint16_t>(mode) | shareModes[share];
    if (DOSOPEN(name, &fd, &action, 0, FILE_NORMAL, FILE_OPEN, openMode, 0) != 0)
        return -1;
    return static_cast<int16_t>(fd);
}

uint16_t FileLseek(int16_t fd, int32_t offset, int16_t whence) {
    uint32_t position = 0;
    return DOSCHGFILEPTR(fd, offset, static_cast<uint16_t>(whence), &position);
}

uint16_t FileRead(int16_t fd, void *buf, uint16_t n) {
    uint16_t got = 0;
    if (DOSREAD(fd, buf, n, &got) != 0) {
        if (errJmp != 0)
            std::longjmp(jumper, 1);
        return 0;
    }
    return got;
}

uint16_t FileWrite(int16_t fd, const void *data, uint16_t n) {
    uint16_t put = 0;
    if (DOSWRITE(fd, data, n, &put) != 0) {
        if (errJmp != 0)
            std::longjmp(jumper, 2);
        return 0;
    }
    return put;
}

int16_t FileClose(int16_t fd) {
    return DOSCLOSE(fd) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- search

// Copies the found name out of the find record (at most 12 characters).
static void FoundName(char *name) {
    const char *found = reinterpret_cast<const char *>(findRecord.b) + FFB_NAME;
    size_t n = strnlen(found, FIND_NAME_MAX);
    std::memcpy(name, found, n);
    name[n] = '\0';
}

int16_t FileFindFirst(const char *pattern, char *name) {
    uint16_t count = 0;
    searchHandle = 1;
    DOSFINDFIRST(pattern, &searchHandle, FIND_ATTRIBUTES, &findRecord, FILEFINDBUF_SIZE, &count, 0);
    if (count != 1)
        return 0;
    FoundName(name);
    return 1;
}

int16_t FileFindNext(char *name) {
    uint16_t count = 0;
    DOSFINDNEXT(searchHandle, &findRecord, FILEFINDBUF_SIZE, &count);
    if (count != 1)
        return 0;
    FoundName(name);
    return 1;
}

uint16_t FileFindClose() {
    return DOSFINDCLOSE(searchHandle);
}

// ---------------------------------------------------------------- environment

// The directory given by a variable joined with name ("" when the
// variable is unset or the joined text is longer than a path may be).
static std::string JoinDirVar(const char *dirVar, const char *name) {
    const char *dir = dirVar != nullptr ? std::getenv(dirVar) : nullptr;
    if (dir == nullptr)
        return "";
    std::string joined = dir;
    if (!joined.empty() && !FileIsSeparator(joined.back()))
        joined += '\\';
    joined += name;
    return joined.size() <= FILE_NAME_MAX ? joined : "";
}

static const char *FileVarValue(const char *fileVar) {
    return fileVar != nullptr ? std::getenv(fileVar) : nullptr;
}

// The directory part of a searched text: up to its last separator, or its
// drive when it has none.
static std::string DirectoryPart(const std::string &searched) {
    size_t last = searched.find_last_of("\\/");
    if (last != std::string::npos)
        return searched.substr(0, last + 1);
    if (searched.size() >= 2 && searched[1] == ':')
        return searched.substr(0, 2);
    return "";
}

int16_t FileEnvFind(char *name, size_t size, const char *fileVar, const char *dirVar) {
    std::string own(name, strnlen(name, size));
    std::string candidates[3] = {own, "", JoinDirVar(dirVar, own.c_str())};
    if (const char *value = FileVarValue(fileVar))
        candidates[1] = value;
    char found[FIND_NAME_MAX + 1];
    for (const std::string &searched : candidates) {
        if (searched.empty() || FileFindFirst(searched.c_str(), found) != 1)
            continue;
        CopyCut(name, size, DirectoryPart(searched) + found);
        FileParse(name, size);
        return 1;
    }
    return 0;
}

int16_t FileEnvOpen(const char *name, const char *fileVar, const char *dirVar) {
    int16_t fd = FileOpen(name, 2, 0);
    if (fd != -1)
        return fd;
    if (const char *value = FileVarValue(fileVar)) {
        fd = FileOpen(value, 2, 0);
        if (fd != -1)
            return fd;
    }
    std::string joined = JoinDirVar(dirVar, name);
    if (joined.empty())
        return -1;
    return FileOpen(joined.c_str(), 2, 0);
}

// ---------------------------------------------------------------- lines

// The bytes of the file from the current position on, scanned in place
// (DOSPEEK); false at the end of the file, for a failed read and for a
// handle that is not a file.
static bool Peek(int16_t fd, const uint8_t **data, uint32_t *count) {
    if (DOSPEEK(fd, data, count) != 0) {
        if (errJmp != 0)
            std::longjmp(jumper, 1);
        return false;
    }
    return *count > 0;
}

// Copies src[0, n) to dst up to and including the first LF; the count
// copied (n when there is no LF).  dst has room for n bytes, and bytes
// after the LF may be written within them.
static uint32_t CopyThroughLf(char *dst, const uint8_t *src, uint32_t n) {
    uint32_t i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, lf));
        if (hits != 0)
            return i + static_cast<uint32_t>(__builtin_ctz(hits)) + 1;
    }
#endif
    for (; i < n; i++) {
        dst[i] = static_cast<char>(src[i]);
        if (src[i] == '\n')
            return i + 1;
    }
    return n;
}

// Each call consumes exactly what it delivers: the line and its LF, or a
// piece of size - 1 bytes of a longer line.
uint16_t FileReadLine(int16_t fd, char *buf, uint16_t size) {
    if (size == 0)
        return 0;
    uint16_t n = 0; // bytes gathered in buf
    const uint8_t *p;
    uint32_t avail;
    while (Peek(fd, &p, &avail)) {
        uint32_t room = static_cast<uint32_t>(size - n);
        uint32_t k = CopyThroughLf(buf + n, p, avail < room ? avail : room);
        n = static_cast<uint16_t>(n + k);
        if (buf[n - 1] == '\n') { // a CR just before the LF is cut too
            DOSSKIP(fd, k);
            buf[n >= 2 && buf[n - 2] == '\r' ? n - 2 : n - 1] = '\0';
            return n;
        }
        if (n == size) { // a piece of a longer line: its last byte stays in the file
            DOSSKIP(fd, k - 1);
            buf[size - 1] = '\0';
            return static_cast<uint16_t>(size - 1);
        }
        DOSSKIP(fd, k);
    }
    buf[n] = '\0'; // the last line, without a line end (n < size here)
    return n;
}

static uint32_t CurrentPosition(int16_t fd) {
    uint32_t position = 0;
    if (DOSCHGFILEPTR(fd, 0, 1, &position) != 0)
        return 0;
    return position;
}

// Of the n bytes before the position (in file order in buf), the length
// of the tail that belongs to the line: back to an LF other than the last
// byte, else all n.
static uint16_t LineTail(const char *buf, uint16_t n) {
    for (int32_t j = n - 2; j >= 0; j--) {
        if (buf[j] == '\n')
            return static_cast<uint16_t>(n - 1 - j);
    }
    return n;
}

uint16_t FileReadLineReverse(int16_t fd, char *buf, uint16_t size) {
    if (size == 0)
        return 0;
    buf[0] = '\0';
    uint32_t pos = CurrentPosition(fd);
    if (pos == 0)
        return 0;
    uint16_t n = pos < size ? static_cast<uint16_t>(pos) : size;
    if (FileLseek(fd, -static_cast<int32_t>(n), 1) != 0)
        return 0;
    if (FileRead(fd, buf, n) != n) {
        FileLseek(fd, static_cast<int32_t>(pos), 0);
        buf[0] = '\0';
        return 0;
    }
    uint16_t gathered = LineTail(buf, n);
    std::memmove(buf, buf + n - gathered, gathered);
    uint16_t delivered = gathered;
    if (buf[gathered - 1] == '\n') {
        uint16_t end = static_cast<uint16_t>(gathered - 1);
        if (end > 0 && buf[end - 1] == '\r')
            end--;
        buf[end] = '\0';
    } else if (gathered == size) { // full without a line end: the last size - 1
        delivered = static_cast<uint16_t>(size - 1);
        std::memmove(buf, buf + 1, delivered);
        buf[delivered] = '\0';
    } else {
        buf[gathered] = '\0';
    }
    FileLseek(fd, static_cast<int32_t>(pos - delivered), 0);
    return delivered;
}

// ---------------------------------------------------------------- tokens

// What a byte means to a token: part of it, skipped (CR and LF), or its end
// (the bytes of delims and NUL).
enum : uint8_t { TOKEN_BYTE = 0, TOKEN_SKIP = 1, TOKEN_END = 2 };

// The classes of the 256 bytes for one delimiter text, and the bytes that
// are not TOKEN_BYTE as a list when it is short (for the block scan).  The
// table of the last text seen is kept, so that a loop over one list builds
// it once.
struct TokenClasses {
    static constexpr size_t KEEP = 32;    // longer delimiter texts are not kept
    static constexpr int MAX_SPECIAL = 8; // more special bytes: byte by byte
    uint8_t cls[256];
    int specials = 0; // bytes in special; 0: too many for the list
#ifdef __SSE2__
    __m128i special[MAX_SPECIAL]; // each special byte in all 16 lanes
#endif
    char delims[KEEP + 1];
    bool valid = false;

    void Build(const char *d) {
        std::memset(cls, TOKEN_BYTE, sizeof cls);
        for (const char *c = d; *c != '\0'; c++)
            cls[static_cast<uint8_t>(*c)] = TOKEN_END;
        cls[0] = TOKEN_END;
        cls[static_cast<uint8_t>('\r')] = cls[static_cast<uint8_t>('\n')] = TOKEN_SKIP;
        specials = 0;
        for (int c = 0; c < 256 && specials >= 0; c++) {
            if (cls[c] == TOKEN_BYTE)
                continue;
            if (specials == MAX_SPECIAL) {
                specials = -1;
            } else {
#ifdef __SSE2__
                special[specials] = _mm_set1_epi8(static_cast<char>(c));
#endif
                specials++;
            }
        }
        if (specials < 0)
            specials = 0;
        size_t len = std::strlen(d);
        valid = len <= KEEP;
        if (valid)
            std::memcpy(delims, d, len + 1);
    }
};

static bool SameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b)
        a++, b++;
    return *a == *b;
}

static const TokenClasses &ClassesFor(const char *delims) {
    static TokenClasses kept;
    if (delims == nullptr)
        delims = "";
    if (!kept.valid || !SameText(kept.delims, delims))
        kept.Build(delims);
    return kept;
}

// Copies src[0, n) to dst up to the first byte that is not TOKEN_BYTE (not
// included); the count copied (n when there is none).  dst has room for n
// bytes, and bytes after the run may be written within them.
static uint32_t CopyTokenRun(char *dst, const uint8_t *src, uint32_t n, const TokenClasses &t) {
    uint32_t i = 0;
#ifdef __SSE2__
    const int specials = t.specials; // locals: the stores to dst may alias t
    const __m128i *special = t.special;
    if (specials > 0) {
        for (; i + 16 <= n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
            __m128i any = _mm_cmpeq_epi8(v, special[0]);
            for (int k = 1; k < specials; k++)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(v, special[k]));
            int hits = _mm_movemask_epi8(any);
            if (hits != 0)
                return i + static_cast<uint32_t>(__builtin_ctz(hits));
        }
    }
#endif
    for (; i < n && t.cls[src[i]] == TOKEN_BYTE; i++)
        dst[i] = static_cast<char>(src[i]);
    return i;
}

// Each call consumes the token and its delimiter, or, for a token cut at
// size - 1 bytes, exactly the bytes up to the last one stored.
int16_t FileReadToken(int16_t fd, char *buf, uint16_t size, const char *delims) {
    if (size < 2) { // no room for a character: no token
        if (size == 1)
            buf[0] = '\0';
        return 0;
    }
    const TokenClasses &t = ClassesFor(delims);
    const uint32_t room = static_cast<uint32_t>(size - 1);
    uint32_t stored = 0;
    const uint8_t *p;
    uint32_t avail;
    while (Peek(fd, &p, &avail)) {
        uint32_t i = 0;
        while (i < avail) {
            uint32_t limit = avail - i < room - stored ? avail - i : room - stored;
            uint32_t run = CopyTokenRun(buf + stored, p + i, limit, t);
            stored += run;
            i += run;
            bool end = stored < room && i < avail && t.cls[p[i++]] == TOKEN_END;
            if (end || stored == room) {
                DOSSKIP(fd, i);
                buf[stored] = '\0';
                return 1;
            }
        }
        DOSSKIP(fd, avail);
    }
    buf[stored] = '\0';
    return 0;
}

// ---------------------------------------------------------------- names from the clock

// The letter for value counted from first, '?' when value >= count.
static char Letter(unsigned value, char first, unsigned count) {
    return value < count ? static_cast<char>(first + value) : '?';
}

static char DayCharacter(unsigned day) {
    if (day >= 1 && day <= 9)
        return static_cast<char>('0' + day);
    return day >= 10 && day <= 31 ? static_cast<char>('A' + day - 10) : '?';
}

char *FileMakeUniqueName(char *buf) {
    DATETIME now{};
    DOSGETDATETIME(&now);
    unsigned year = get2(now.b + DT_YEAR) % 100u;
    unsigned seconds = now.b[DT_SECONDS] % 60u;
    std::snprintf(buf, 13, "%02u%c%c%c%02u%u.%u%02u", year, Letter(now.b[DT_MONTH] - 1u, 'A', 12),
                  DayCharacter(now.b[DT_DAY]), Letter(now.b[DT_HOURS], 'A', 24),
                  now.b[DT_MINUTES] % 100u, seconds / 10, seconds % 10,
                  now.b[DT_HUNDREDTHS] % 100u);
    return buf;
}

// ---------------------------------------------------------------- copying

// One chunk: seek, read, seek, write; false when fewer bytes moved.
static bool CopyChunk(int16_t dst, uint32_t dstOffset, int16_t src, uint32_t srcOffset, char *buf,
                      uint16_t n) {
    if (FileLseek(src, static_cast<int32_t>(srcOffset), 0) != 0)
        return false;
    if (FileRead(src, buf, n) != n)
        return false;
    if (FileLseek(dst, static_cast<int32_t>(dstOffset), 0) != 0)
        return false;
    return FileWrite(dst, buf, n) == n;
}

int16_t FileCopy(int16_t dst, uint32_t dstOffset, int16_t src, uint32_t srcOffset, uint32_t count) {
    uint16_t bufSize = 8000;
    char *buf = nullptr;
    while ((buf = static_cast<char *>(MemMalloc(bufSize))) == nullptr) {
        if (bufSize == 1000)
            return 0;
        bufSize = static_cast<uint16_t>(bufSize - 1000);
    }
    bool copied = true;
    while (count > 0 && copied) {
        uint16_t n = count < bufSize ? static_cast<uint16_t>(count) : bufSize;
        copied = CopyChunk(dst, dstOffset, src, srcOffset, buf, n);
        dstOffset += n;
        srcOffset += n;
        count -= n;
    }
    MemFree(buf);
    return copied ? 1 : 0;
}

int16_t FileDelim(uint8_t c) {
    if (c <= 32 || c >= 127)
        return 1;
    return std::strchr("\"()*+,/<=>?|", c) != nullptr ? 1 : 0;
}
