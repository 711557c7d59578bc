// QVMAN: the documentation generator.  Its command line and start-up: the
// usage text, the help-file and key-binding-file settings, the tab stops,
// the banner, opening the help database, the manual format file and the
// bindings, building the editor's menus; then one pass writes the manual
// to standard output (manual.cpp).  The screen shows only the banner and
// messages; standard output carries the manual alone.
//
// Exit statuses: 0 after a complete run (and after --help or --version,
// each the only argument); 2 after the usage text, when the help file
// cannot be used and when the manual format file cannot be opened; 1 when
// the manual could not be written whole.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/menu.h"
#include "viewer/hlphelp.h"
#include "keys/zkkb.h"
#include "manual.h"
#include "platform/cp437.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/tab.h"
#include "viewer/start.h"

namespace {

const QvHooks kHooks = {QV_WAIT_KEY, QV_CHOOSE_MENU, 1};
const char *const kHelpFile = "XE.QVD";
const char *const kKeyFile = "XE.KEY";
const char *const kHelpVar = "XEHLP";
const char *const kKeyVar = "XEKEY";
const char *const kDirVar = "XEDIR";
const char *const kFormatExample = "XE.MAN";
const char *const kDocExample = "XE.DOC";
const char *const kSecondBanner = "A plain-text manual from help topics, key bindings and menus";

const char *const kVersion = "1.1";

void PrintUsage() {
    std::printf("Quorvane Documentation Generator 1.1\n");
    std::printf("%s\n", kSecondBanner);
    std::printf("qvman filename helpFilename [keyFilename] >docFilename\n");
    std::printf("   filename is the manual format file, e.g., %s\n", kFormatExample);
    std::printf("   [helpFilename] - optional [default = %s] help file, e.g., %s\n", kHelpFile,
                kHelpFile);
    std::printf("   [keyFilename] - optional [default = %s] key binding file, e.g., %s\n", kKeyFile,
                kKeyFile);
    std::printf("   docFilename is the output file, e.g, %s\n", kDocExample);
}

[[noreturn]] void Usage() {
    PrintUsage();
    std::fflush(stdout);
    std::exit(2);
}

// --help and --version, each as the only argument: true when it was one
// (its text is written).
bool HelpOrVersion(int argc, char **argv) {
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        PrintUsage();
        std::printf(
            "\nOptions (each alone on the command line):\n"
            "  --help           show this text\n"
            "  --version        show the version\n"
            "Run without arguments, it shows the usage text above and ends with status 2.\n");
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvman (Quorvane) %s\n", kVersion);
        return true;
    }
    return false;
}

// Shows the message (which also reaches standard error) and ends with
// status 2.
[[noreturn]] void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Fail(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ErrMessage(text);
    std::fflush(stdout);
    std::exit(2);
}

// Tab characters in topic lines expand to the next multiple of 8.
void SetTabStops() {
    TabSetEvery(8);
}

void ShowBanner() {
    VIOCONFIGINFO cfg{};
    cfg.length = sizeof cfg;
    VidGetConfig(&cfg);
    VIOMODEINFO mode{};
    mode.length = sizeof mode;
    VidGetMode(&mode);
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VidXYClrLnPrintf(static_cast<int16_t>(rows - 2), 0, "Quorvane Documentation Generator 2.0");
    VidXYClrLnPrintf(static_cast<int16_t>(rows - 1), 0, "%s", kSecondBanner);
}

// The key binding file's bindings, or the defaults when none opens.
void InstallBindings(const char *name) {
    int16_t fd = FileEnvOpen(name, kKeyVar, kDirVar);
    if (fd != -1)
        read_in_key_bindings(fd);
    else
        init_zk_kb();
}

} // namespace

int main(int argc, char **argv) {
    if (HelpOrVersion(argc, argv))
        return std::fflush(stdout) == 0 ? 0 : 1;
    if (argc < 2 || argc > 4)
        Usage();
    const char *formatName = argv[1];
    hlpFilename = argc > 2 ? argv[2] : kHelpFile;
    ZKHLP = kHelpVar;
    ZKDIR = kDirVar;
    const char *keyName = argc > 3 ? argv[3] : kKeyFile;
    SetTabStops();
    QvInstallHooks(&kHooks);
    VidInit();
    ShowBanner();
    HelpFileOpen();
    if (hlpHandle == nullptr)
        Fail("Help file unavailable");
    int16_t fd = FileOpen(formatName, 0, 2);
    if (fd == -1)
        Fail("%s not found", formatName);
    InstallBindings(keyName);
    ManInitMenus();
    manUtf8 = LocaleIsUtf8();
    ManWriteManual(hlpHandle, fd, stdout);
    FileClose(fd);
    VidSetAttr(0x07);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "The manual could not be written whole\n");
        return 1;
    }
    return 0;
}
