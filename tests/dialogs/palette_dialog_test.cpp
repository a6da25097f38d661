// The Palette dialog on the host's offscreen platform: the real template,
// dialog manager and items, driven with real mouse and key events from
// ptest::Later steps inside its modal loop. What it shows, what its strip
// previews, what OK writes back, and what a wrong entry gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "dialogs/dialogs.h"
#include "platform/testing/testing.h"
#include "render/palette.h"
#include "resources/ids.h"

namespace {

HAB hab;
HWND hwndFrame, hwndClient;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class OwnerWindow : public ::testing::Environment {
public:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "PaletteTestOwner", OwnerProc, CS_SIZEREDRAW, 0));
        ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_SHELLPOSITION;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "PaletteTestOwner", "Owner", 0, 0, 0,
                                       &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ASSERT_TRUE(ptest::PumpUntil([] { return ptest::IsShown(hwndFrame); }, 5000));
    }
    void TearDown() override {
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab);
    }

private:
    HMQ hmq_ = 0;
};

::testing::Environment* const envOwner = ::testing::AddGlobalTestEnvironment(new OwnerWindow);

int generation = 0;  // of the current dialog; stale steps give up

// Runs act inside the running modal loop once the innermost modal window is
// a dialog (box false) or a message box (box true).
void WhenModal(bool box, std::function<void(HWND)> act, int tries = 400) {
    int gen = generation;
    ptest::Later(
        [=] {
            if (gen != generation) return;
            HWND h = ptest::ActiveModal();
            if (h && ptest::QueryMessageBox(h, nullptr) == box)
                act(h);
            else if (tries > 0)
                WhenModal(box, act, tries - 1);
            else
                ADD_FAILURE() << "no " << (box ? "message box" : "dialog") << " appeared";
        },
        5);
}

// Opens the Palette dialog on colouring over the owner's client; inDialog
// runs inside its loop and must end it. Returns WinDlgBox's result.
ULONG RunPaletteDialog(Colouring& colouring, std::function<void(HWND)> inDialog) {
    int gen = ++generation;
    WhenModal(false, std::move(inDialog));
    ptest::Later(
        [gen] {
            if (gen != generation) return;
            ADD_FAILURE() << "the dialog was left open";
            while (HWND h = ptest::ActiveModal()) {
                if (ptest::QueryMessageBox(h, nullptr))
                    ptest::CloseMessageBox(h);
                else
                    WinDismissDlg(h, 0xDEAD);
            }
        },
        10000);
    ULONG result = WinDlgBox(HWND_DESKTOP, hwndClient, PaletteDlgProc, 0, IDD_PALETTE, &colouring);
    ++generation;
    return result;
}

std::string Text(HWND h, USHORT id) {
    char sz[1024];
    WinQueryDlgItemText(h, id, sizeof sz, sz);
    return sz;
}
bool Checked(HWND h, USHORT id) { return WinSendDlgItemMsg(h, id, BM_QUERYCHECK, MPVOID, MPVOID) != 0; }

// The strip's pels: 256 wide, the last 32 the inside colour.
ULONG StripPel(HWND h, LONG x) { return ptest::ItemPicturePel(h, IDC_PALETTE_PREVIEW, x, 8); }
// What the strip's first column shows for a colouring: the value at half a
// column in from four cycles over 224 columns.
std::uint32_t FirstColumn(const Colouring& c) {
    double v = 4.0 * c.density * 0.5 / 224;
    return ColourOf(MakeColourMap(c), std::uint32_t(v), v, 0xFFFFFFFFu);
}

USHORT RadioOf(const std::string& name) {
    const std::vector<std::string>& names = BuiltInPaletteNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return USHORT(IDC_PALETTE_FIRST + i);
    return 0;
}

class PaletteDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ptest::ActiveModal(), 0u);
        handles_ = ptest::LiveHandles();
    }
    void TearDown() override {
        EXPECT_EQ(ptest::ActiveModal(), 0u);
        ptest::HandleCounts after = ptest::LiveHandles();
        EXPECT_EQ(after.bitmaps, handles_.bitmaps);
        EXPECT_EQ(after.presentationSpaces, handles_.presentationSpaces);
        EXPECT_EQ(after.deviceContexts, handles_.deviceContexts);
    }
    ptest::HandleCounts handles_;
};

TEST_F(PaletteDialog, ShowsTheColouringAndOkKeepsIt) {
    Colouring c = DefaultColouring();
    c.palette = "ocean";
    c.gradient = *BuiltInGradient("ocean");
    c.density = 16;
    c.offset = 0.25;
    c.inside = 0x102030;
    c.mapping = CountMapping::Logarithmic;
    c.smooth = false;
    c.distance = true;
    const Colouring before = c;
    ULONG r = RunPaletteDialog(c, [&](HWND h) {
        ASSERT_EQ(BuiltInPaletteNames().size(), std::size_t(kPaletteRadios));
        for (USHORT i = 0; i < kPaletteRadios; ++i)
            EXPECT_EQ(Text(h, USHORT(IDC_PALETTE_FIRST + i)), BuiltInPaletteNames()[i]);
        EXPECT_TRUE(Checked(h, RadioOf("ocean")));
        EXPECT_FALSE(Checked(h, IDC_PALETTE_FILE));
        EXPECT_EQ(Text(h, IDC_DENSITY), "16");
        EXPECT_EQ(Text(h, IDC_OFFSET), "0.25");
        EXPECT_EQ(Text(h, IDC_INSIDE), "102030");
        EXPECT_TRUE(Checked(h, IDC_MAP_LOG));
        EXPECT_TRUE(Checked(h, IDC_BANDED));
        EXPECT_TRUE(Checked(h, IDC_SHADE_ON));
        EXPECT_EQ(StripPel(h, 255), 0x102030u);  // the inside colour at the end
        EXPECT_EQ(StripPel(h, 0), GradientColour(before.gradient, 0.25));  // count 0 at the offset
        ptest::ClickItem(h, DID_OK);
    });
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(c, before);
}

TEST_F(PaletteDialog, ChoicesRedrawTheStripAndOkWritesThem) {
    Colouring c = DefaultColouring();
    std::vector<ULONG> firstColumn;
    ULONG r = RunPaletteDialog(c, [&](HWND h) {
        firstColumn.push_back(StripPel(h, 0));
        ptest::ClickItem(h, RadioOf("fire"));
        firstColumn.push_back(StripPel(h, 0));
        ptest::ReplaceItemText(h, IDC_OFFSET, "0.5");
        firstColumn.push_back(StripPel(h, 0));
        ptest::ReplaceItemText(h, IDC_INSIDE, "ff0000");
        EXPECT_EQ(StripPel(h, 250), 0xff0000u);
        ptest::ReplaceItemText(h, IDC_OFFSET, "x");  // not a number: the strip keeps the last good one
        EXPECT_EQ(StripPel(h, 0), firstColumn.back());
        ptest::ReplaceItemText(h, IDC_OFFSET, "0.5");
        ptest::ReplaceItemText(h, IDC_DENSITY, "8");
        ptest::ClickItem(h, IDC_BANDED);
        ptest::ClickItem(h, IDC_SHADE_ON);
        ptest::ClickItem(h, DID_OK);
    });
    EXPECT_EQ(r, TRUE);
    Colouring expected = DefaultColouring();
    expected.palette = "fire";
    expected.gradient = *BuiltInGradient("fire");
    expected.offset = 0.5;
    expected.inside = 0xff0000;
    expected.density = 8;
    expected.smooth = false;
    expected.distance = true;
    EXPECT_EQ(c, expected);
    ASSERT_EQ(firstColumn.size(), 3u);
    EXPECT_EQ(firstColumn[0], FirstColumn(DefaultColouring()));
    Colouring fire = DefaultColouring();
    fire.palette = "fire";
    fire.gradient = *BuiltInGradient("fire");
    EXPECT_EQ(firstColumn[1], FirstColumn(fire));
    fire.offset = 0.5;
    EXPECT_EQ(firstColumn[2], FirstColumn(fire));
    EXPECT_NE(firstColumn[0], firstColumn[1]);
    EXPECT_NE(firstColumn[1], firstColumn[2]);
}

TEST_F(PaletteDialog, TypingAFileChoosesItsColours) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("korvidax_dialog_" + std::to_string(getpid()) + ".map")).string();
    std::ofstream(path) << "255 0 0\n0 0 255\n";
    Colouring c = DefaultColouring();
    ULONG r = RunPaletteDialog(c, [&](HWND h) {
        ptest::ReplaceItemText(h, IDC_PALETTE_PATH, path);
        EXPECT_TRUE(Checked(h, IDC_PALETTE_FILE));
        EXPECT_FALSE(Checked(h, RadioOf("classic")));
        Colouring read = DefaultColouring();
        read.gradient = Gradient{{{0.0, 0xff0000}, {0.5, 0x0000ff}}, Blend::Linear};
        EXPECT_EQ(StripPel(h, 0), FirstColumn(read));
        ptest::ClickItem(h, DID_OK);
    });
    std::filesystem::remove(path);
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(c.palette, path);
    EXPECT_EQ(c.gradient, (Gradient{{{0.0, 0xff0000}, {0.5, 0x0000ff}}, Blend::Linear}));

    // Opened again once the file is gone, the colouring keeps its colours.
    const Colouring fromFile = c;
    r = RunPaletteDialog(c, [&](HWND h) {
        EXPECT_TRUE(Checked(h, IDC_PALETTE_FILE));
        EXPECT_EQ(Text(h, IDC_PALETTE_PATH), path);
        ptest::ClickItem(h, DID_OK);
    });
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(c, fromFile);
}

// A wrong entry gets one message box over the dialog, which stays open
// with the entry to fix focused; Cancel then leaves the colouring alone.
TEST_F(PaletteDialog, WrongEntriesAreToldAndCancelChangesNothing) {
    struct Case {
        USHORT id;
        const char* text;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {IDC_DENSITY, "0", "Density (iterations per cycle) must be a number from 0.001"},
        {IDC_DENSITY, "many", "Density"},
        {IDC_OFFSET, "1/2", "Offset (in cycles) must be a number."},
        {IDC_INSIDE, "12345", "six hexadecimal digits"},
        {IDC_PALETTE_PATH, "/nonexistent/none.map", "/nonexistent/none.map: cannot be opened"},
    };
    Colouring c = DefaultColouring();
    const Colouring before = c;
    std::vector<std::string> messages;
    std::vector<bool> focused;
    ULONG r = RunPaletteDialog(c, [&](HWND h) {
        for (const Case& k : cases) {
            ptest::ReplaceItemText(h, k.id, k.text);
            WhenModal(true, [&](HWND box) {
                ptest::MessageBoxInfo info;
                ptest::QueryMessageBox(box, &info);
                messages.push_back(info.text);
                ptest::CloseMessageBox(box);
            });
            ptest::ClickItem(h, DID_OK);  // the box opens and closes inside
            EXPECT_EQ(ptest::ActiveModal(), h) << k.text;
            // The dialog has the keyboard again once the host hands it back.
            focused.push_back(ptest::PumpUntil(
                [&] { return WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(h, k.id); }, 2000));
            // Put the entry right again (a path chooses the file: back to classic).
            if (k.id == IDC_DENSITY) ptest::ReplaceItemText(h, k.id, "32");
            if (k.id == IDC_OFFSET) ptest::ReplaceItemText(h, k.id, "0");
            if (k.id == IDC_INSIDE) ptest::ReplaceItemText(h, k.id, "000000");
        }
        ptest::ClickItem(h, DID_CANCEL);
    });
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(c, before);
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_NE(messages[i].find(cases[i].message), std::string::npos) << messages[i];
        EXPECT_TRUE(focused[i]) << cases[i].text;
    }
}

}  // namespace
