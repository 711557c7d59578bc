// What the benchmarks of the viewer's page share: a help database in a
// scratch directory with one volume holding one generated topic, open and
// current, a help window over the screen but its last row, and each
// terminal update rendered into memory (the renderer of platform/term.h)
// for the grid as it stands, at the screen's size of the moment.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "help/hlp.h"
#include "platform/headless.h"
#include "platform/term.h"
#include "platform/vio.h"
#include "screen/vid.h"
#include "screen/win.h"
#include "util/file.h"
#include "viewer/hlppage.h"

// A window's colours: the text, a reference phrase, the selected one and
// a heading.
struct TopicColours {
    uint8_t text, ref, sel, head;
};

struct TopicBench {
    std::string dir, oldCwd;
    Hlp *hlp = nullptr;
    Window *win = nullptr;
    WinRect rect;
    HlpTopicPos pos{};
    TermView view{};
    std::vector<uint8_t> cells;
    uint8_t textAttr;

    // The topic "Long" of lines lines, line i being lineText(i), on a
    // screen of rows by cols.
    TopicBench(int16_t rows, int16_t cols, int lines, std::string (*lineText)(int),
               TopicColours colours)
        : rect{0, 0, static_cast<int16_t>(cols - 1), static_cast<int16_t>(rows - 2)},
          textAttr(colours.text) {
        char tmpl[] = "/tmp/qvbenchXXXXXX";
        dir = mkdtemp(tmpl);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        HeadlessStart(rows, cols, 1);
        hlp = HlpCreate("help");
        char file[HLP_NAME_SIZE] = "TOPIC";
        FileParse(file);
        int16_t vol = HlpAddVol(hlp, "v", file);
        int16_t fd = HlpCreateVol(hlp, vol);
        HlpWriteHeader(fd, "Long", 4, 1, "LONG.TXT", 1);
        for (int i = 0; i < lines; i++) {
            std::string l = lineText(i);
            HlpWriteLine(fd, l.data(), int16_t(l.size()));
        }
        HlpWriteEndOfTopic(fd);
        HlpCloseVol(hlp, vol);
        HlpOpenVol(hlp, vol, 0);
        hlp->curVol = vol;
        pos.location = HlpLocation{0, vol, 0, 0};
        win = WinNew(&rect, colours.text, "Long", nullptr, HlpAtTopOfTopic, HlpAtEndOfTopic);
        win->refAttr = colours.ref;
        win->selAttr = colours.sel;
        win->headAttr = colours.head;
    }
    ~TopicBench() {
        WinFree(win);
        HlpClose(hlp);
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
    }
    TopicBench(const TopicBench &) = delete;
    TopicBench &operator=(const TopicBench &) = delete;

    // The topic opened anew in the window, its scroll marks drawn.
    void Show() {
        VidSetAttr(textAttr);
        WinDisplay(win);
        HlpPageStart(hlp, win, &pos);
        WinDisplayScrollBars(win, hlp, &pos);
    }
    // From here on the terminal shows the grid as it stands.
    void Shown() {
        int16_t rows, cols;
        VidScreenSize(&rows, &cols);
        TermViewInit(&view, rows, cols, false, false);
        Render();
    }
    // The bytes of a terminal update for the grid as it stands.
    size_t Render() {
        int16_t rows, cols;
        VidScreenSize(&rows, &cols);
        cells.resize(size_t(rows) * size_t(cols) * 2);
        uint16_t n = uint16_t(cols * 2);
        for (int16_t r = 0; r < rows; r++)
            VIOREADCELLSTR(&cells[size_t(r) * n], &n, uint16_t(r), 0, 0);
        TermGrid g{rows, cols, cells.data(), win->curRow, win->curCol, true, false};
        std::string out;
        TermViewUpdate(&view, &g, &out);
        return out.size();
    }
    // A key of the page and the scroll marks.
    void Key(void (*op)(Hlp *, Window *, HlpTopicPos *)) {
        op(hlp, win, &pos);
        WinDisplayScrollBars(win, hlp, &pos);
    }
};
