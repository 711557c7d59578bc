// JOU: the keystroke journal, recorded and played (see jou.h).  Playing
// treats the file as untrusted: tokens and lines are read into fixed
// buffers and cut there, numbers are held to their range, and messages are
// kept inside the screen by the pop-up module.
#include "keys/jou.h"

#include <cstring>
#include <map>
#include <string>

#include "keys/keyname.h"
#include "keys/mac.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "util/file.h"
#include "util/memapi.h"

int16_t journalFlag = 0;
int16_t journalFile = -1;
int16_t journalColumn = 0;
int32_t journalDelay = 0;
PopUpEntry *journalPopUps = nullptr;
void (*journalCommandHook)(int16_t n) = nullptr;

namespace {

constexpr int JOURNAL_LINE_LIMIT = 70; // characters on a recorded line before CR LF
constexpr uint16_t TOKEN_SIZE = 30;    // 29 bytes and the NUL
constexpr uint16_t LINE_SIZE = 81;     // 80 characters and the NUL
constexpr int MESSAGE_LINES = 25;

// Kept for the application, not used.
void *journalPointer = nullptr;
int16_t journalValue = 0;

// The names the journals being played were opened by, for the messages.
std::map<int16_t, std::string> playedNames;

int16_t openFile(const char *name, uint16_t flags, uint16_t mode) {
    int16_t fd = -1;
    uint16_t action = 0;
    if (name == nullptr || DOSOPEN(name, &fd, &action, 0, FILE_NORMAL, flags, mode, 0) != 0)
        return -1;
    return fd;
}

// Makes fd the recording journal, closing the one open before.
void takeRecording(int16_t fd, int16_t flag, void *pointer, int16_t value) {
    if (journalFlag != 0 && journalFile != -1)
        DOSCLOSE(journalFile);
    journalFile = fd;
    journalFlag = flag;
    journalPointer = pointer;
    journalValue = value;
}

void writeText(const char *text, size_t n) {
    uint16_t written = 0;
    DOSWRITE(journalFile, text, static_cast<uint16_t>(n), &written);
}

bool sameWord(const char *text, const char *word, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (AsciiLower(text[i]) != word[i])
            return false;
    return true;
}

// word is in lower case.
bool beginsWith(const char *text, const char *word) {
    size_t n = std::strlen(word);
    return std::strlen(text) >= n && sameWord(text, word, n);
}

bool isWord(const char *text, const char *word) {
    return std::strlen(text) == std::strlen(word) && sameWord(text, word, std::strlen(word));
}

// A decimal number as the C library reads one (blanks, a sign, digits),
// held to lo..hi; 0 for a text without digits.
int32_t decimal(const char *text, int32_t lo, int32_t hi) {
    while (*text == ' ' || *text == '\t')
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9' && v <= hi - static_cast<int64_t>(lo); text++)
        v = v * 10 + (*text - '0');
    v = negative ? -v : v;
    return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// The next token as a number held to lo..hi (0 at the end of the file).
int32_t numberToken(int16_t fd, int32_t lo, int32_t hi) {
    char token[TOKEN_SIZE];
    if (FileReadToken(fd, token, TOKEN_SIZE, ",") == 0)
        return 0;
    return decimal(token, lo, hi);
}

// True when FileReadLine delivered a piece of a longer line: the buffer
// full, its last character not the end of a line.
bool cutPiece(const char *line, uint16_t n) {
    return n == LINE_SIZE - 1 && line[n - 1] != '\0' && line[n - 1] != '\n';
}

// Reads one line, cut at 80 characters (the rest of a longer line is
// skipped); bytes taken from the file for its first part, 0 at the end.
uint16_t readLine(int16_t fd, char *line) {
    uint16_t n = FileReadLine(fd, line, LINE_SIZE);
    for (bool cut = cutPiece(line, n); cut;) {
        char rest[LINE_SIZE];
        uint16_t k = FileReadLine(fd, rest, LINE_SIZE);
        cut = cutPiece(rest, k);
    }
    return n;
}

// Row and column from "row,column"; both 0 without a comma.
void position(char *line, int16_t *row, int16_t *col) {
    *row = 0;
    *col = 0;
    char *comma = std::strchr(line, ',');
    if (comma == nullptr)
        return;
    *comma = '\0';
    *row = static_cast<int16_t>(decimal(line, 0, INT16_MAX));
    *col = static_cast<int16_t>(decimal(comma + 1, 0, INT16_MAX));
}

// The message's lines, copied into lines (null after the last); returns
// their number.  Lines past the 25th are skipped up to the message's end.
int readMessage(int16_t fd, char **lines) {
    char line[LINE_SIZE];
    int n = 0;
    bool ended = false;
    while (!ended && readLine(fd, line) > 0) {
        ended = line[0] == '.';
        if (!ended && n < MESSAGE_LINES) {
            size_t len = std::strlen(line);
            lines[n] = static_cast<char *>(
                MemMallocExit(static_cast<uint16_t>(len + 1), "Journal message"));
            std::memcpy(lines[n++], line, len + 1);
        }
    }
    lines[n] = nullptr;
    return n;
}

void message(int16_t fd, const char *token) {
    int16_t type = isWord(token, "message pause")     ? POPUP_TIMED
                   : isWord(token, "message forever") ? POPUP_FOREVER
                                                      : POPUP_WAIT;
    char line[LINE_SIZE];
    readLine(fd, line);
    int16_t row, col;
    position(line, &row, &col);
    char *lines[MESSAGE_LINES + 1];
    int n = readMessage(fd, lines);
    journalPopUps = PopUpMessage(journalPopUps, row, col, lines, type);
    for (int i = 0; i < n; i++)
        MemFree(lines[i]);
}

// "<name>" with a function table and a command hook: runs the function of
// that name.  A name that is none goes on as a key name, without its '>'.
bool functionToken(char *token) {
    size_t len = std::strlen(token);
    if (len < 2 || token[0] != '<' || token[len - 1] != '>' || number_functions <= 0 ||
        function_names == nullptr || journalCommandHook == nullptr)
        return false;
    token[len - 1] = '\0';
    int16_t n = lookup_func_name(token + 1);
    if (n < 0)
        return false;
    journalCommandHook(n);
    return true;
}

// Carries out a command token; false when the token is a key name.
bool command(int16_t fd, char *token) {
    if (beginsWith(token, "message"))
        message(fd, token);
    else if (isWord(token, "pause"))
        DosWaitOrKey(numberToken(fd, 0, INT32_MAX / 1000) * 1000); // a key ends it
    else if (isWord(token, "restore"))
        journalPopUps = PopUpRemove(journalPopUps);
    else if (isWord(token, "delay"))
        journalDelay = numberToken(fd, 0, INT32_MAX);
    else
        return functionToken(token);
    return true;
}

// The key the token names (a name of the table, or the plain name of a
// picture); false for a text that names no key.  The empty token (a key
// recorded without a name) is the pair (0, 0).
bool namedKey(const char *token, uint8_t *c, uint8_t *s) {
    *s = 0;
    *c = static_cast<uint8_t>(KeyNameLookup(KeyPictureName(token), s));
    return *c != 0 || *s != 0 || token[0] == '\0';
}

// Where the line count of each journal stands: line is the line (from 1)
// that the byte at pos is on.  Kept so that a journal of many bad tokens
// is read once, not once for each.
struct LineMark {
    uint32_t pos = 0, line = 1;
};
std::map<int16_t, LineMark> lineMarks;

// The line of the file where the token just read starts: the bytes since
// the last mark are read again and their line ends counted.  The file
// position is kept.
uint32_t tokenLine(int16_t fd, const char *token) {
    uint32_t pos = 0;
    if (DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &pos) != 0)
        return 0;
    LineMark &mark = lineMarks[fd];
    if (mark.pos > pos)
        mark = LineMark{};
    std::string bytes(pos - mark.pos, '\0');
    uint32_t at = 0, done = 0;
    DOSCHGFILEPTR(fd, static_cast<int32_t>(mark.pos), FILE_BEGIN, &at);
    for (uint16_t got = 0; done < bytes.size(); done += got) {
        size_t left = bytes.size() - done;
        uint16_t want = left > 0x4000 ? 0x4000 : static_cast<uint16_t>(left);
        if (DOSREAD(fd, &bytes[done], want, &got) != 0 || got == 0)
            break;
    }
    bytes.resize(done);
    DOSCHGFILEPTR(fd, static_cast<int32_t>(pos), FILE_BEGIN, &at);
    // Back over the delimiter and the token's bytes (CR and LF inside it
    // are not part of it).
    size_t start = bytes.size();
    if (start > 0 && bytes[start - 1] == ',')
        start--;
    for (size_t left = std::strlen(token); left > 0 && start > 0; start--)
        if (bytes[start - 1] != '\r' && bytes[start - 1] != '\n')
            left--;
    uint32_t line = mark.line, tokenAt = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i == start)
            tokenAt = line;
        line += bytes[i] == '\n';
    }
    if (start == bytes.size())
        tokenAt = line;
    mark = LineMark{mark.pos + static_cast<uint32_t>(bytes.size()), line};
    return tokenAt;
}

// Says that the token names no key, with its place.
void reportUnknown(int16_t fd, const char *token, const char *name) {
    ErrLinePrintf("unknown key name %s in line %lu of %s", token,
                  static_cast<unsigned long>(tokenLine(fd, token)), FileShownName(name).c_str());
}

const char *playedName(int16_t fd) {
    auto it = playedNames.find(fd);
    return it != playedNames.end() ? it->second.c_str() : "the journal";
}

// Reads past a command token's arguments without carrying it out; false
// when the token is no command.
bool skipCommand(int16_t fd, const char *token) {
    char text[LINE_SIZE];
    if (beginsWith(token, "message")) {
        readLine(fd, text);
        while (readLine(fd, text) > 0 && text[0] != '.') {
        }
    } else if (isWord(token, "pause") || isWord(token, "delay")) {
        numberToken(fd, 0, 0);
    } else if (!isWord(token, "restore")) {
        size_t len = std::strlen(token);
        return len >= 2 && token[0] == '<' && token[len - 1] == '>' && number_functions > 0 &&
               function_names != nullptr && journalCommandHook != nullptr &&
               lookup_func_name(std::string(token + 1, len - 2).c_str()) >= 0;
    }
    return true;
}

void deliver(uint8_t *character, uint8_t *scan, uint8_t c, uint8_t s) {
    *character = c;
    *scan = s;
}

} // namespace

// ---------------------------------------------------------------- recording

int16_t KeyJournalStart(const char *name, void *pointer, int16_t value) {
    int16_t fd = openFile(name, FILE_TRUNCATE | FILE_CREATE,
                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE);
    if (fd != -1)
        takeRecording(fd, 1, pointer, value);
    return journalFlag;
}

// The file is taken up at its end, so that a recording resumed with
// SetJournalFlag(1) adds to what it holds.
int16_t KeyJournalContinue(const char *name, void *pointer, int16_t value) {
    int16_t fd = openFile(name, FILE_OPEN, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE);
    if (fd == -1)
        return KeyJournalStart(name, pointer, value);
    uint32_t end = 0;
    DOSCHGFILEPTR(fd, 0, FILE_END, &end);
    takeRecording(fd, -1, pointer, value);
    return journalFlag;
}

void KeyJournalStop() {
    if (journalFlag == 0)
        return;
    if (journalFile != -1)
        DOSCLOSE(journalFile);
    journalFile = -1;
    journalFlag = 0;
}

int16_t KeyJournalState() {
    return journalFlag;
}

int16_t GetJournalFlag() {
    return journalFlag;
}

int16_t SetJournalFlag(int16_t value) {
    journalFlag = value;
    return value;
}

void KeyJournalRecord(uint8_t character, uint8_t scan) {
    if (journalFlag != 1 || journalFile == -1)
        return;
    const char *name = KeyName(character, scan);
    // A picture is written by its plain name: a journal is text.
    if (const char *plain = KeyPlainName(name))
        name = plain;
    size_t len = name != nullptr ? std::strlen(name) : 0;
    if (len > 0)
        writeText(name, len);
    writeText(",", 1);
    journalColumn = static_cast<int16_t>(journalColumn + len + 1);
    if (journalColumn > JOURNAL_LINE_LIMIT) {
        writeText("\r\n", 2);
        journalColumn = 0;
    }
}

// ---------------------------------------------------------------- playback

int16_t KeyJournalPlay(const char *name, int16_t value) {
    int16_t fd = openFile(name, FILE_OPEN, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE);
    if (fd == -1)
        return 0;
    if (!KeySourcePush(KeySource{KEY_SOURCE_JOURNAL, nullptr, fd, value, 0, 0, nullptr})) {
        DOSCLOSE(fd);
        return 0;
    }
    playedNames[fd] = name;
    lineMarks.erase(fd); // a handle number used before starts afresh
    return 1;
}

int16_t KeyJournalCheck(const char *name) {
    int16_t fd = openFile(name, FILE_OPEN, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE);
    if (fd == -1)
        return -1;
    lineMarks.erase(fd);
    int16_t unknown = 0;
    char token[TOKEN_SIZE];
    while (FileReadToken(fd, token, TOKEN_SIZE, ",") != 0) {
        uint8_t c, s;
        if (skipCommand(fd, token) || namedKey(token, &c, &s))
            continue;
        reportUnknown(fd, token, name);
        if (unknown < INT16_MAX)
            unknown++;
    }
    lineMarks.erase(fd);
    DOSCLOSE(fd);
    return unknown;
}

// Every pass consumes at least one token of the file, or ends the journal.
void KeyJournalKeyGet(uint8_t *character, uint8_t *scan) {
    for (;;) {
        KeySource *top = stackHead;
        if (key_flag != KEY_SOURCE_JOURNAL || top == nullptr || top->kind != KEY_SOURCE_JOURNAL) {
            if (key_flag == KEY_SOURCE_JOURNAL) // not a journal on top after all
                key_flag = top != nullptr ? top->kind : 0;
            return deliver(character, scan, 0, 0);
        }
        char token[TOKEN_SIZE];
        if (FileReadToken(top->file, token, TOKEN_SIZE, ",") == 0) {
            playedNames.erase(top->file);
            lineMarks.erase(top->file);
            DOSCLOSE(top->file);
            KeySourcePop();
            return deliver(character, scan, 0, 0);
        }
        if (command(top->file, token))
            continue;
        uint8_t c = 0, s = 0;
        if (!namedKey(token, &c, &s)) {
            reportUnknown(top->file, token, playedName(top->file));
            continue;
        }
        if (journalDelay > 0) {
            DOSBEEP(25, 1);
            DosWaitOrKey(journalDelay);
        }
        return deliver(character, scan, c, s);
    }
}
