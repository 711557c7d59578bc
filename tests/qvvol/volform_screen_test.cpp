// The maintenance form on the headless screen, run in process on small
// databases: the form's picture (frame, title, index name, the list with
// its free slots, the key help line and the colours), the edit form placed
// below the chosen entry or moved up to end on the form's bottom row, and
// the screen put back at the end.  The screen is captured at every key
// read through the journal recorder hook.
#include <filesystem>

#include "keys/key.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "qvvol/e2e.h"
#include "../../qvvol/qvvol.h"
#include "../../qvvol/volform.h"
#include "screen/vid.h"
#include "support/grid_picture.h"

using namespace e2e;

namespace {

struct Snap {
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> attrs;
    int16_t row = 0, col = 0;
    std::string cells(int16_t r, int16_t c, int16_t n) const {
        return rows[r].substr(static_cast<size_t>(c), static_cast<size_t>(n));
    }
};

Snap take() {
    Snap s;
    for (int16_t r = 0; r < 25; r++) {
        s.rows.push_back(HeadlessRowText(r));
        std::vector<uint8_t> a;
        for (int16_t c = 0; c < 80; c++)
            a.push_back(HeadlessAttr(r, c));
        s.attrs.push_back(a);
    }
    HeadlessCursor(&s.row, &s.col);
    return s;
}

std::vector<Snap> snaps;
void onKey(uint8_t, uint8_t) {
    snaps.push_back(take());
}

class VolFormScreen : public Scratch {
protected:
    std::filesystem::path cwd;
    KeyHooks keepHooks{};

    void SetUp() override {
        Scratch::SetUp();
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        HostFsReset();
        HeadlessStart(25, 80, 1);
        viomode.length = sizeof viomode;
        VidGetMode(&viomode);
        keepHooks = keyHooks;
        keyHooks.journalRecord = onKey;
        snaps.clear();
    }
    void TearDown() override {
        keyHooks = keepHooks;
        HeadlessReset();
        std::filesystem::current_path(cwd);
        HostFsReset();
        Scratch::TearDown();
    }
    void Build(const std::string &name) {
        Write(name + ".txt", "+++ Topic " + name + "\ntext\n---\n");
        ASSERT_EQ(Qvvol({"help", name + "=" + name + ".qvd", name + ".txt", "/B"}).status, 0);
    }
    // Runs the form with the keys on the database.
    void Run(const char *keys) {
        ASSERT_EQ(HeadlessPushKeyNames(keys), 0);
        Hlp *hlp = HlpOpen("help");
        ASSERT_NE(hlp, nullptr);
        HlpClose(RunVolumeMaintenance(hlp)); // a step opens the database anew
    }
};

// The list with a free slot, the index name, the key help line, the
// colours, and the screen put back at the end.
TEST_F(VolFormScreen, FormPicture) {
    Build("one");
    Build("two");
    Build("three");
    ASSERT_EQ(Qvvol({"help", "two", "/D"}).status, 0);
    grid::fillPattern(25, 80);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    Run("Down,Esc");
    ASSERT_EQ(snaps.size(), 2u);
    const Snap &s = snaps[0];
    std::string d = dosDir;
    EXPECT_EQ(s.cells(0, 30, 18), "Volume Maintenance");
    EXPECT_EQ(s.attrs[0][30], 0x17); // the title reversed on the frame
    EXPECT_EQ(s.cells(1, 1, 12 + d.size() + 9), "Volume Name " + d + "\\HELP.QVX");
    EXPECT_EQ(s.attrs[1][1], 0x71);  // the label in the form's colour
    EXPECT_EQ(s.attrs[1][13], 0x30); // the name in FORM_XFIELD_COLOR
    EXPECT_EQ(s.cells(2, 2, 1), "\xC4");
    const std::string entries[] = {"one= " + d + "\\ONE.QVD", "Contents= " + d + "\\CTS00000.QVD",
                                   "", "three= " + d + "\\THREE.QVD"};
    size_t width = entries[1].size();
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.cells(static_cast<int16_t>(3 + i), 2, static_cast<int16_t>(width + 1)),
                  entries[i] + std::string(width - entries[i].size(), ' ') + "\xB3");
        // The whole list reversed, the current entry reversed again.
        EXPECT_EQ(s.attrs[3 + i][2], i == 0 ? 0x03 : 0x30);
    }
    EXPECT_EQ(s.cells(7, 1, 1), "\xC0");
    std::string help = "Enter = Edit; ^D = Delete; ^A = Add; ^B = Build; F10 = Done; Esc = Quit";
    EXPECT_EQ(s.cells(23, 1, 78), help + std::string(78 - help.size(), ' '));
    EXPECT_EQ(s.attrs[23][1], 0x17);
    EXPECT_EQ(s.attrs[23][78], 0x17);
    EXPECT_EQ(s.cells(23, 0, 1), "\xC8");
    EXPECT_EQ(snaps[1].attrs[4][2], 0x03); // Down moved the highlight
    EXPECT_EQ(grid::snapshot(25, 80), before);
}

// The edit forms open two rows below the chosen entry, one column
// narrower than the list item; on the lowest entries they are moved up to
// end on the form's bottom row.
TEST_F(VolFormScreen, EditFormsBelowTheEntryOrMovedUp) {
    Build("one");
    std::string table = Read("HELP.QVV");
    for (int i = 2; i < 19; i++)
        table += "v" + std::to_string(i) + "=C:\\V" + std::to_string(i) + ".QVD\r\n";
    Write("HELP.QVV", table);
    struct Case {
        const char *keys;
        int16_t top, bottom; // rows of the edit form's frame
        const char *title;
    } cases[] = {
        {"Down,Down,Down,Enter", 8, 11, "Volume ID"},
        {"Down,Down,Down,Ctrl-B", 8, 14, "Volume Build Information"},
        {"Down,Down,Down,Ctrl-A", 8, 11, "Volume ID"},
        {"Ctrl-PgDn,Enter", 20, 23, "Volume ID"},
        {"Ctrl-PgDn,Up,Ctrl-B", 17, 23, "Volume Build Information"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        snaps.clear();
        Run((std::string(c.keys) + ",Esc,Esc").c_str());
        ASSERT_GE(snaps.size(), 2u);
        const Snap &s = snaps[snaps.size() - 2]; // the edit form waits for a key
        EXPECT_EQ(s.cells(c.top, 1, 1), "\xC9");
        EXPECT_EQ(s.cells(c.top, 77, 1), "\xBB");
        EXPECT_EQ(s.cells(c.bottom, 1, 1), "\xC8");
        EXPECT_NE(s.rows[c.top].find(c.title), std::string::npos);
        EXPECT_NE(s.rows[c.bottom].find("F10 = Done; Esc = Cancel"), std::string::npos);
        EXPECT_EQ(s.cells(static_cast<int16_t>(c.top + 1), 2, 15), "Volume Name    ");
        EXPECT_EQ(s.row, c.top + 1); // the cursor in the first field
        EXPECT_EQ(s.attrs[c.top + 1][2], 0x71);
        EXPECT_EQ(s.attrs[c.top + 1][s.col], 0x30);
    }
}

// On a monochrome display SetColors picks the monochrome form colours.
TEST_F(VolFormScreen, MonochromeColours) {
    Build("one");
    uint8_t keep[4] = {FORM_BACKGROUND_COLOR, FORM_XBACKGROUND_COLOR, FORM_FIELD_COLOR,
                       FORM_XFIELD_COLOR};
    HeadlessStart(25, 80, 0);
    SetColors();
    Run("Esc");
    FORM_BACKGROUND_COLOR = keep[0];
    FORM_XBACKGROUND_COLOR = keep[1];
    FORM_FIELD_COLOR = keep[2];
    FORM_XFIELD_COLOR = keep[3];
    ASSERT_EQ(snaps.size(), 1u);
    const Snap &s = snaps[0];
    EXPECT_EQ(s.attrs[0][0], 0x70);  // the frame
    EXPECT_EQ(s.attrs[1][1], 0x70);  // the label
    EXPECT_EQ(s.attrs[1][13], 0x70); // the index name (FORM_XFIELD_COLOR)
    EXPECT_EQ(s.attrs[3][2], 0x07);  // the highlight in the reversed list
    EXPECT_EQ(s.attrs[4][2], 0x70);
    EXPECT_EQ(s.attrs[23][1], 0x07); // the key help
}

// After an edit the list shows the table as the edit left it: a new
// symbol, or the old file name again after "No" to "Move file?" (asked two
// rows below the entry).
TEST_F(VolFormScreen, ListShowsTheTableAfterAnEdit) {
    Build("one");
    std::string d = dosDir;
    Run("Enter,Ctrl-D,u,n,o,F10,Esc");
    EXPECT_EQ(snaps.back().cells(3, 2, 5 + d.size()), "uno= " + d);
    snaps.clear();
    Run("Enter,Tab,Ctrl-D,n,e,w,.,q,v,d,F10,Down,Enter,Esc");
    ASSERT_GE(snaps.size(), 3u);
    const Snap &asked = snaps[snaps.size() - 3]; // "Move file?" waits, on "Yes"
    EXPECT_NE(asked.rows[5].find("Move file?"), std::string::npos) << asked.rows[5];
    EXPECT_NE(asked.rows[6].find("Yes"), std::string::npos) << asked.rows[6];
    EXPECT_EQ(snaps.back().cells(3, 2, 5 + d.size() + 8), "uno= " + d + "\\ONE.QVD");
}

} // namespace
