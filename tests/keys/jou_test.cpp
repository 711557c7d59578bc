// The keystroke journal: keys played from a file through KeyGet, its
// commands (messages, pause, delay, restore, function names), recording
// with its line ends, and files that are not what they should be.
#include <gtest/gtest.h>

#include <string>

#include "keys/keyname.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "playback_fixture.h"
#include "screen/vid.h"

namespace {

// Adds nothing to Playback; it gives these tests a suite name of their own. They share global
// state with the player: key_flag tells where the next key comes from, stackHead is the top of the
// playbacks in progress, and journalPopUps is the newest message still on the screen.
class Journal : public Playback {};

// The 55 ms clock ticks a wait of ms milliseconds takes.
uint32_t Ticks(uint32_t ms) {
    // Adding 54 rounds up, so a started tick counts as a whole one: 100 ms gives 154 / 55 = 2,
    // 2000 ms gives 2054 / 55 = 37, and 0 stays 0.
    return (ms + 54) / 55;
}

// Closes each list of keys expected from Play, because the read that finds the journal used up
// delivers (0, 0). An empty name plays as the same pair, so (0, 0) alone does not prove that the
// journal is over.
const KeyPair END{0, 0};
// A key played from its name carries the pair of the name, not that of the keyboard: "a" comes as
// ('a', 'a'), where a pressed a would be ('a', 0x1E). Alt-F and F1 have no character and come as 0
// with their scan code.
const KeyPairs ALT_F_F1_A = {{0, 0x21}, {0, 0x3B}, {'a', 'a'}, END};

// The cases run one after another in the same fixture, so each one must leave key_flag at 0 and
// the stack empty or it would spoil the next.
TEST_F(Journal, KeysPlayUntilTheEndThenTheKeyboard) {
    struct Case {
        const char *text;
        KeyPairs keys;
    } cases[] = {
        {"Alt-F,F1,a,", ALT_F_F1_A},
        {"Alt-F,F1,\r\na,\r\n", ALT_F_F1_A},
        {"Alt-F,F\n1,a,", ALT_F_F1_A},                // line ends count for nothing
        {"Alt-F,F1,a", {{0, 0x21}, {0, 0x3B}, END}},  // no comma: not played
        {"", {END}},                                  // empty file
        {"Nokey,,Comma,", {{0, 0}, {',', ','}, END}}, // no name: skipped; empty: (0, 0)
        {"<>,<,>,", {{'<', '<'}, {'>', '>'}, END}},   // no command hook
        {"Down,Tab,Shift-Tab,", {{0, 0x50}, {9, 9}, {0, 0x0F}, END}}, // plain names
        {"PAUSE,0,Restore,DeLaY,0,a,", {{'a', 'a'}, END}},            // commands in any case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Play(c.text), c.keys);
        EXPECT_EQ(key_flag, 0);
        EXPECT_EQ(stackHead, nullptr);
        // Pushed only after the journal has ended, since a waiting key would interrupt the
        // playback. The scan code 0x2D shows that the x is from the keyboard; a journal would give
        // ('x', 'x').
        HeadlessPushKey('x', 0x2D);
        EXPECT_EQ(Get(), KeyPair('x', 0x2D)) << "input back to the keyboard";
    }
}

TEST_F(Journal, KeyPressInterruptsAndAMacroOnTopResumesIt) {
    // The second argument is kept with the playback and is found again as stackHead->value. The
    // result is 1 when the file could be opened and 0 when not.
    ASSERT_EQ(KeyJournalPlay(Write("J.JOU", "a,b,").c_str(), 7), 1);
    ASSERT_NE(stackHead, nullptr);
    EXPECT_EQ(stackHead->value, 7);
    EXPECT_EQ(KeyChk(), 1);
    // With this key waiting, the next Get delivers END in place of the journal's a and sets
    // key_flag to 0. The x itself is not used up by that; the Get after it delivers it.
    HeadlessPushKey('x', 0x2D);
    EXPECT_EQ(Get(), END);
    EXPECT_EQ(key_flag, 0);
    EXPECT_EQ(Get(), KeyPair('x', 0x2D));
    // The journal stays below; a macro played now gives it back when it ends.
    uint8_t macro[] = {0x30, 'b'};
    // A macro is stored as scan code, then character, so the two bytes 0x30, 'b' are one key, and
    // the 2 is a length in bytes.
    MacPlay(macro, 2);
    EXPECT_EQ(Get(), KeyPair('b', 0x30));
    // The source has changed back by the time the macro's last key is delivered; no extra (0, 0)
    // comes between the macro and the journal.
    EXPECT_EQ(key_flag, KEY_SOURCE_JOURNAL);
    // The interruption took nothing from the journal, so it goes on with its first key, a.
    EXPECT_EQ(Get(), KeyPair('a', 'a'));
    EXPECT_EQ(Get(), KeyPair('b', 'b'));
    EXPECT_EQ(Get(), END);
    EXPECT_EQ(stackHead, nullptr);
}

TEST_F(Journal, JournalKeysAreMacroRecordedNotJournalled) {
    uint8_t macro[8] = {};
    // Eight bytes hold four keys of two bytes each, one more than this journal delivers.
    MacStartRecord(macro, sizeof macro);
    EXPECT_EQ(Play("F1,a,"), (KeyPairs{{0, 0x3B}, {'a', 'a'}, END}));
    // Three keys of two bytes: F1, a and the closing (0, 0), which is recorded like the others.
    // Byte 0 is the scan code of F1 and byte 3 the character of the second key.
    EXPECT_EQ(MacStopRecord(), 6);
    EXPECT_EQ(macro[0], 0x3B);
    EXPECT_EQ(macro[3], 'a');
}

// Pause takes seconds and waits once; delay takes milliseconds and stays in force for the keys
// after it. The waits are read off as clock ticks.
TEST_F(Journal, PauseAndDelayWait) {
    EXPECT_EQ(Play("Pause,2,"), (KeyPairs{END}));
    EXPECT_EQ(HeadlessSleepTicks(), Ticks(2000));
    EXPECT_EQ(HeadlessBeeps(), 0u);

    // Starting again sets the tick and beep counts back to zero; without it the 37 ticks of the
    // pause above would be in the next sum.
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    EXPECT_EQ(Play("a,delay,100,b,c,"), (KeyPairs{{'a', 'a'}, {'b', 'b'}, {'c', 'c'}, END}));
    // The delay outlives the playback that set it. In the last part a negative value brings it
    // back to 0.
    EXPECT_EQ(journalDelay, 100);
    EXPECT_EQ(HeadlessBeeps(), 2u) << "a click after each later key";
    // The a comes before the command and is not delayed; b and c wait 2 ticks each, 4 in all.
    EXPECT_EQ(HeadlessSleepTicks(), 2 * Ticks(100)) << "a headless click does not wait";

    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    // A negative number and a word both give a pause of no length, so the ticks come from the last
    // pause alone. Its value is cut to 2147483 seconds, the most whose milliseconds still fit a
    // signed 32-bit number.
    EXPECT_EQ(Play("delay,-5,pause,-3,pause,x,pause,99999999999,a,"), (KeyPairs{{'a', 'a'}, END}));
    EXPECT_EQ(journalDelay, 0);
    EXPECT_EQ(HeadlessSleepTicks(), Ticks(INT32_MAX / 1000 * 1000)) << "held to 32 bits";
}

// Headless, a pause or a delay is counted but not waited for (nobody is
// there to end it with a key): even the longest ends at once.
TEST_F(Journal, AHeadlessPauseEndsAtOnce) {
    // Unlike the other restarts here, no HeadlessSkipSleep follows, so this shows that the waits
    // themselves end at once when headless.
    HeadlessStart(25, 80, 1);
    EXPECT_EQ(Play("pause,999999999,delay,2000000000,a,"), (KeyPairs{{'a', 'a'}, END}));
    // The pause is cut to 2147483000 ms. The delay of 2000000000 ms fits as it is and is counted
    // once, for the single key a.
    EXPECT_EQ(HeadlessSleepTicks(), Ticks(INT32_MAX / 1000 * 1000) + Ticks(2000000000));
}

// The screen as the message wait sees it.
std::vector<std::string> rowsSeen;
// Stands in for the key read of a message box. The rows have to be copied here, while the box is
// up, because the screen is put back before Play returns; the Enter it answers with closes the
// box.
int16_t LookAtTheScreen(uint8_t *scan) {
    // The list is global and outlives a test, so each wait starts it afresh and the size of 25
    // stays a valid check.
    rowsSeen.clear();
    for (int16_t r = 0; r < 25; r++)
        rowsSeen.push_back(HeadlessRowText(r));
    *scan = 0x1C;
    return 0x0D;
}

// The box starts at row 5, column 10, and its text runs up to the line with the single dot. After
// it the journal goes on with the a.
TEST_F(Journal, MessageWaitsForAKeyUnderThePrompt) {
    popUpGetKey = LookAtTheScreen;
    // Gives the box something to cover, so that both the covering and the putting back can be
    // seen.
    VidXYPutStr(5, 0, "under the message");
    std::string before = HeadlessRowText(5);
    EXPECT_EQ(Play("message,5,10\nFirst line\nSecond\n.\na,"), (KeyPairs{{'a', 'a'}, END}));
    ASSERT_EQ(rowsSeen.size(), 25u);
    // Columns 0 to 9 keep the old text. From column 10 the box covers "message", and the blanks
    // after "First line" belong to the box, which is as wide as its longest line, here the prompt.
    EXPECT_EQ(rowsSeen[5].substr(0, 22), "under the First line  ");
    EXPECT_EQ(rowsSeen[6].substr(10, 12), "Second      ") << "padded to the longest line";
    // The prompt takes the row below the text: two lines from row 5 put it in row 7, and row 8 is
    // no longer part of the box.
    EXPECT_EQ(rowsSeen[7].substr(10, 24), "Press Enter to continue ");
    EXPECT_EQ(rowsSeen[8], std::string(80, ' '));
    EXPECT_EQ(HeadlessRowText(5), before) << "the screen is put back";
    EXPECT_EQ(HeadlessRowText(7), std::string(80, ' '));
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_EQ(journalPopUps, nullptr);
}

TEST_F(Journal, TimedMessagesShowByTheirLength) {
    // The showing time grows with the text: two lines of 30 characters stay for 4000 ms, one line
    // of 29 for 2000 ms. The command is written in two ways to show that its case does not matter.
    const std::string sixty =
        "message pause,1,1\n" + std::string(30, 'x') + "\n" + std::string(30, 'y') + "\n.\n";
    const std::string twentyNine = "Message Pause,1,1\n" + std::string(29, 'z') + "\n.\n";
    struct Case {
        std::string text;
        uint32_t ms;
    } cases[] = {{sixty, 4000}, {twentyNine, 2000}};
    for (const Case &c : cases) {
        // Each case needs counts from zero, as the tick total is compared with the showing time of
        // this one message.
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        EXPECT_EQ(Play(c.text), (KeyPairs{END}));
        EXPECT_EQ(HeadlessSleepTicks(), Ticks(c.ms)) << c.ms; // the showing; the beep does not wait
        EXPECT_EQ(HeadlessRowText(1), std::string(80, ' '));
        EXPECT_EQ(journalPopUps, nullptr);
    }
}

// Each message keeps the screen cells it covered, so the boxes must go newest first. Taking away
// the older one first would later bring its text back from the cells saved by the newer.
TEST_F(Journal, MessagesForeverGoInReverseOrder) {
    EXPECT_EQ(Play("message forever,2,2\nAAAA\n.\nmessage forever,2,4\nBBBB\n.\na,"),
              (KeyPairs{{'a', 'a'}, END}));
    // AAAA fills columns 2 to 5 and BBBB columns 4 to 7, so the second covers the last two letters
    // of the first.
    EXPECT_EQ(HeadlessRowText(2).substr(0, 10), "  AABBBB  ");
    ASSERT_NE(journalPopUps, nullptr);
    // The list starts with the newest message, BBBB, and below leads to the older one.
    EXPECT_NE(journalPopUps->below, nullptr);
    // The messages outlive the playback that showed them, and a later journal can take them away.
    // One restore removes BBBB and brings back the covered half of AAAA.
    EXPECT_EQ(Play("restore,b,"), (KeyPairs{{'b', 'b'}, END}));
    EXPECT_EQ(HeadlessRowText(2).substr(0, 10), "  AAAA    ");
    // The first restore removes AAAA; those after it find the list empty and change nothing.
    EXPECT_EQ(Play("restore,restore,restore,"), (KeyPairs{END})) << "one too many does nothing";
    EXPECT_EQ(HeadlessRowText(2), std::string(80, ' '));
    EXPECT_EQ(journalPopUps, nullptr);
}

TEST_F(Journal, MessagesTooBigOrOffTheScreenStayOnIt) {
    // The hundred digits make the column number far too large for its type; the box must still
    // land on the screen.
    std::string text = "message forever,40,200" + std::string(100, '9') + "\n";
    for (int i = 0; i < 30; i++)
        text += std::string(1, static_cast<char>('A' + i % 26)) + std::string(99, '-') + "\n";
    EXPECT_EQ(Play(text + ".\na,"), (KeyPairs{{'a', 'a'}, END})) << "lines past 25 skipped";
    EXPECT_EQ(HeadlessRowText(0), "A" + std::string(79, '-'));
    EXPECT_EQ(HeadlessRowText(24), "Y" + std::string(79, '-'));
    // A message shown forever has to be taken away by hand before the next part. PopUpRemove
    // returns the new top of the list, which must be stored back.
    journalPopUps = PopUpRemove(journalPopUps);
    EXPECT_EQ(HeadlessRowText(24), std::string(80, ' '));

    popUpGetKey = LookAtTheScreen;
    EXPECT_EQ(Play("message,30,75\nwide line\n"), (KeyPairs{END})) << "no dot: the file's end";
    ASSERT_EQ(rowsSeen.size(), 25u);
    // The box is moved up and left until it fits. The prompt is 23 characters wide, so it starts
    // in column 80 - 23 = 57, and its two rows start in row 25 - 2 = 23.
    EXPECT_EQ(rowsSeen[23].substr(57), "wide line              ");
    EXPECT_EQ(rowsSeen[24].substr(57), "Press Enter to continue");
}

TEST_F(Journal, LongTokensAndBinaryBytesPlayAsNoKey) {
    std::string text = std::string(100, 'x') + ",a,";
    // The length is given because the text starts with a NUL, at which a plain C string would end.
    // The NUL closes an empty token, which plays as (0, 0); the bytes from 0xFF to J form an
    // unknown name and are skipped.
    text += std::string("\0\xFF\x1B[2J,b,", 9);
    testing::internal::CaptureStderr();
    KeyPairs keys = Play(text);
    std::string said = testing::internal::GetCapturedStderr();
    // 29 bytes a token: four tokens of x, each no key; NUL ends a token too.
    EXPECT_EQ(keys, (KeyPairs{{'a', 'a'}, END, {'b', 'b'}, END}));
    // The 100 letters are split into 29 + 29 + 29 + 13. The first report therefore names 29 of
    // them, and stands at the very start of what was said.
    EXPECT_EQ(said.find("unknown key name " + std::string(29, 'x') + " in line 1 of "), 0u) << said;
}

int16_t commands[4];
int commandCount;
// Goes on counting past four but stores only the first four numbers, so a surplus of calls shows
// in the count without writing past the array.
void Command(int16_t n) {
    if (commandCount < 4)
        commands[commandCount] = n;
    commandCount++;
}

// A name in angle brackets is looked up in zk_function_names, and its index there is handed to the
// hook.
TEST_F(Journal, FunctionNamesRunThroughTheCommandHook) {
    init_zk_kb();
    const std::string name = zk_function_names[5];
    std::string upper = name;
    // toupper is undefined for negative values, so the character goes through unsigned char first.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string text = "<" + name + ">,a,<" + upper + ">,<No Such Thing>,";
    commandCount = 0;
    testing::internal::CaptureStderr();
    // Without a hook the bracketed names are treated as key names; none is known, so they are
    // reported and skipped and only the a is played.
    EXPECT_EQ(Play(text), (KeyPairs{{'a', 'a'}, END})) << "no hook: no key names";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(commandCount, 0);
    journalCommandHook = Command;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Play(text), (KeyPairs{{'a', 'a'}, END}));
    testing::internal::GetCapturedStderr();
    // Both spellings of the name reach the hook with the number 5, so case is ignored. The third
    // name is no function and makes no call.
    ASSERT_EQ(commandCount, 2);
    EXPECT_EQ(commands[0], 5);
    EXPECT_EQ(commands[1], 5);
}

TEST_F(Journal, RecordingWritesNamesAndLineEnds) {
    ASSERT_EQ(KeyJournalStart(Path("REC.JOU").c_str(), nullptr, 0), 1);
    EXPECT_EQ(KeyJournalState(), 1);
    HeadlessPushKey(0x01, 0x1E); // Ctrl-A
    HeadlessPushKey('a', 0x1E);
    HeadlessPushKey(0x0D, 0x1C);
    // A key is recorded when it is read, not when it is pushed, so all three must be taken before
    // the journal stops.
    for (int i = 0; i < 3; i++)
        Get();
    KeyJournalStop();
    EXPECT_EQ(GetJournalFlag(), 0);
    // The name follows the character: Ctrl-A and a share the scan code 0x1E and are still told
    // apart.
    EXPECT_EQ(Read("REC.JOU"), "Ctrl-A,a,Enter,");
    // Starting on an existing file replaces what it held; the names of the first recording are
    // gone afterwards.
    ASSERT_EQ(KeyJournalStart(Path("REC.JOU").c_str(), nullptr, 0), 1);
    // The arrows and the two tabs are written as plain words, though KeyName gives pictures for
    // the arrows, such as "\x18" for Up.
    for (KeyPair k : KeyPairs{{0, 0x48}, {0, 0x50}, {0, 0x4B}, {0, 0x4D}, {9, 0x0F}, {0, 0x0F}})
        KeyJournalRecord(k.first, k.second);
    KeyJournalStop();
    EXPECT_EQ(Read("REC.JOU"), "Up,Down,Left,Right,Tab,Shift-Tab,");

    // The column is not cleared by stopping, as the last check here shows, so it is set to 0 to
    // make the line lengths below start from a known place.
    journalColumn = 0;
    ASSERT_EQ(KeyJournalStart(Path("REC.JOU").c_str(), nullptr, 0), 1);
    for (int i = 0; i < 7; i++)
        KeyJournalRecord(0x08, 0x0E); // "Backspace,": 70 characters, not past
    KeyJournalRecord(0, 0x3B);
    KeyJournalRecord('b', 0x30);
    KeyJournalRecord(0, 0x01); // no name
    KeyJournalRecord(0, 0x90); // beyond the table
    KeyJournalStop();
    std::string expected;
    for (int i = 0; i < 7; i++)
        expected += "Backspace,";
    // Seven names make 70 characters, which is still no reason for a new line. "F1," brings the
    // line to 73, and the line end follows it.
    EXPECT_EQ(Read("REC.JOU"), expected + "F1,\r\nb,,,");
    // Two characters for "b," and one comma for each of the two keys without a name.
    EXPECT_EQ(journalColumn, 4);
}

// A name that is no key is said with its line and skipped; the check
// finds every such name without playing anything.
TEST_F(Journal, UnknownNamesAreReportedWithTheirLine) {
    std::string tour = Write("TOUR.JNL", "Down,\r\nmessage,1,1\nDwn,is text\n.\nEnter,\nDwn,Up,");
    testing::internal::CaptureStderr();
    EXPECT_EQ(KeyJournalCheck(tour.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unknown key name Dwn in line 6 of " + Path("TOUR.JNL") + "\n");
    // A file that cannot be opened gives -1, to be told apart from 0, which means no unknown
    // names.
    EXPECT_EQ(KeyJournalCheck(Path("NONE.JNL").c_str()), -1);
    std::string many = Write("MANY.JNL", "Uq,\r\nDq,a,\n\nLq,\nRq,Down,Tq");
    testing::internal::CaptureStderr();
    EXPECT_EQ(KeyJournalCheck(many.c_str()), 4) << "the last has no comma: never played";
    std::string at = " of " + Path("MANY.JNL") + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unknown key name Uq in line 1" + at + "unknown key name Dq in line 2" + at +
                  "unknown key name Lq in line 4" + at + "unknown key name Rq in line 5" + at);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Play("a,\nb,Dwn,\n\nc,"), (KeyPairs{{'a', 'a'}, {'b', 'b'}, {'c', 'c'}, END}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unknown key name Dwn in line 2 of " + Path("PLAY.JOU") + "\n");
}

TEST_F(Journal, ContinuePausesAndAddsAtTheEnd) {
    std::string old = Write("OLD.JOU", "a,");
    // An existing file is opened but not yet recorded to, and the -1 says so. A file that has to
    // be made starts recording at once and gives 1.
    EXPECT_EQ(KeyJournalContinue(old.c_str(), nullptr, 0), -1);
    HeadlessPushKey('x', 0x2D);
    Get(); // open, not recording
    EXPECT_EQ(SetJournalFlag(1), 1);
    HeadlessPushKey('b', 0x30);
    Get();
    KeyJournalStop();
    // The x was read before the flag was set and is absent; the b is added behind the old content.
    EXPECT_EQ(Read("OLD.JOU"), "a,b,");

    EXPECT_EQ(KeyJournalContinue(Path("NEW.JOU").c_str(), nullptr, 0), 1) << "none: started";
    KeyJournalStop();
    EXPECT_EQ(Read("NEW.JOU"), "");

    // The directory does not exist, so the file cannot be made. The failure must leave journalFile
    // at -1, and a failed play must leave the stack and key_flag untouched.
    EXPECT_EQ(KeyJournalStart(Path("NO/DIR.JOU").c_str(), nullptr, 0), 0);
    EXPECT_EQ(journalFile, -1);
    EXPECT_EQ(KeyJournalPlay(Path("MISSING.JOU").c_str(), 0), 0);
    EXPECT_EQ(stackHead, nullptr);
    EXPECT_EQ(key_flag, 0);
}

// Every key with a name comes back from its journal as the name gives it.
TEST_F(Journal, EveryNamedKeyRoundTrips) {
    KeyPairs recorded, expected;
    for (int s = 0; s < KEY_EXT_SIZE; s++)
        recorded.push_back({0, static_cast<uint8_t>(s)});
    // Starts at 1 because the pair (0, 0) is already in the list from the loop over the scan
    // codes.
    for (int c = 1; c < KEY_ASCII_SIZE; c++)
        recorded.push_back({static_cast<uint8_t>(c), 0});
    ASSERT_EQ(KeyJournalStart(Path("ALL.JOU").c_str(), nullptr, 0), 1);
    for (const KeyPair &k : recorded) {
        KeyJournalRecord(k.first, k.second);
        uint8_t scan = 0;
        // Playback gives the pair that belongs to the name, not the one recorded: ('a', 0) comes
        // back as ('a', 'a'), and a key without a name as (0, 0). The expected keys therefore take
        // the same way through name and lookup.
        uint8_t ch = static_cast<uint8_t>(KeyNameLookup(KeyName(k.first, k.second), &scan));
        expected.push_back({ch, scan});
    }
    KeyJournalStop();
    expected.push_back(END);
    // Text only: the pictures and control bytes are written by their plain
    // names.
    for (char c : Read("ALL.JOU"))
        EXPECT_TRUE(static_cast<uint8_t>(c) >= 0x20 || c == '\r' || c == '\n') << int(c);
    // Keys without a name are written as bare commas, and these do not count as unknown names.
    EXPECT_EQ(KeyJournalCheck(Path("ALL.JOU").c_str()), 0);
    EXPECT_EQ(KeyJournalPlay(Path("ALL.JOU").c_str(), 0), 1);
    KeyPairs played;
    // Nameless keys play as (0, 0) in the middle of the file, so only key_flag can tell the end.
    // The limit of 1000 stops the loop if the end does not come; 389 pairs are expected.
    while (key_flag == KEY_SOURCE_JOURNAL && played.size() < 1000)
        played.push_back(Get());
    EXPECT_EQ(played, expected);
}

} // namespace
