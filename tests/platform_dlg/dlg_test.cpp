// Dialogs and message boxes on the host, driven with real host input
// events from ptest::Later callbacks that run inside the modal loops.
//
// The dialog is built from the small template below: two entry fields, a
// group of three automatic radio buttons (WS_GROUP on the first, no tab
// stops, as the Colors dialog has them), OK (the default button), Cancel,
// the program icon and a static that shows a bitmap. Its owner is a client window whose procedure
// counts the input and the posted messages it gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "resources/resources.h"

namespace {

// ------------------------------------------------------------ the template

constexpr ULONG IDD_TEST = 100;
constexpr ULONG IDD_MISSING = 101;
constexpr ULONG IDD_TITLED = 102;
constexpr USHORT ID_NAME = 11;   // entry field, ES_MARGIN
constexpr USHORT ID_NOTE = 12;   // entry field without a margin
constexpr USHORT ID_RED = 21;    // radio group
constexpr USHORT ID_GREEN = 22;
constexpr USHORT ID_BLUE = 23;
constexpr USHORT ID_LABEL = 31;  // static text
constexpr USHORT ID_ICON = 32;   // static icon
constexpr USHORT ID_PICTURE = 33;  // static that shows a bitmap
constexpr ULONG ID_ICON_RESOURCE = 1;

constexpr char achIconRef[] = {char(0xFF), char(ID_ICON_RESOURCE), 0};

constexpr ULONG ENTRY = WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL;
constexpr ULONG BUTTON = WS_VISIBLE | WS_GROUP | WS_TABSTOP;

const DLGTITEM adtiTest[] = {
    {WC_FRAME, 0, "", 0, 20, 20, 170, 112, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, FCF_DLGBORDER},
    {WC_STATIC, ID_LABEL, "Name:", 5, 8, 92, 40, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 0},
    {WC_ENTRYFIELD, ID_NAME, "", 0, 52, 92, 60, 8, ENTRY | ES_MARGIN, 0},
    {WC_ENTRYFIELD, ID_NOTE, "", 0, 52, 76, 60, 8, ENTRY, 0},
    {WC_BUTTON, ID_RED, "~Red", 4, 8, 58, 60, 12, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, ID_GREEN, "~Green", 6, 8, 44, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, ID_BLUE, "~Blue", 5, 8, 30, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, DID_OK, "OK", 2, 12, 8, 48, 14, BUTTON | BS_DEFAULT, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 6, 72, 8, 48, 14, BUTTON | BS_PUSHBUTTON, 0},
    {WC_STATIC, ID_ICON, achIconRef, 3, 130, 60, 0, 0, WS_VISIBLE | SS_ICON, 0},
    {WC_STATIC, ID_PICTURE, "", 0, 124, 30, 40, 10, WS_VISIBLE | SS_BITMAP, 0},
};
const DLGTEMPLATE dlgTest = {850, USHORT(sizeof adtiTest / sizeof adtiTest[0]), adtiTest};

// A frame with a title bar and its title, elsewhere from its owner.
const DLGTITEM adtiTitled[] = {
    {WC_FRAME, 0, "Titled", 6, 30, 24, 120, 40, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR | FCF_DLGBORDER},
    {WC_BUTTON, DID_OK, "OK", 2, 36, 8, 48, 14, BUTTON | BS_DEFAULT, 0},
};
const DLGTEMPLATE dlgTitled = {850, USHORT(sizeof adtiTitled / sizeof adtiTitled[0]), adtiTitled};

}  // namespace

extern "C" const RESOURCE aresProgram[] = {
    {RT_POINTER, ID_ICON_RESOURCE, abIcon, sizeof abIcon},
    {RT_DIALOG, IDD_TEST, &dlgTest, sizeof dlgTest},
    {RT_DIALOG, IDD_TITLED, &dlgTitled, sizeof dlgTitled},
};
extern "C" const ULONG cresProgram = sizeof aresProgram / sizeof aresProgram[0];

namespace {

// ------------------------------------------------------------ the owner

constexpr ULONG WM_PING = WM_USER + 7;

HAB hab;
HWND hwndFrame;
HWND hwndClient;
HPS hpsClient;

struct OwnerLog {
    int input = 0;     // WM_BUTTON1DOWN and WM_CHAR
    int pings = 0;     // WM_PING, posted
    int paints = 0;
    int closes = 0;    // WM_CLOSE: counted, and the window stays
    bool boxOnPing = false;
    ULONG boxResult = 0;
    struct Params {
        MPARAM mp1, mp2;
    };
    std::vector<Params> wheels;  // WM_MOUSEWHEEL
    std::vector<Params> keys;    // WM_CHAR of key presses
} owner;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: {
        SIZEL sizl = {0, 0};
        hpsClient = GpiCreatePS(hab, WinOpenWindowDC(hwnd), &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        return 0;
    }
    case WM_PAINT: {
        RECTL rcl;
        WinBeginPaint(hwnd, hpsClient, &rcl);
        GpiErase(hpsClient);
        WinEndPaint(hpsClient);
        owner.paints++;
        return 0;
    }
    case WM_CHAR:
        if (!(SHORT1FROMMP(mp1) & KC_KEYUP)) owner.keys.push_back({mp1, mp2});
        owner.input++;
        return 0;
    case WM_BUTTON1DOWN:
        owner.input++;
        return 0;
    case WM_MOUSEWHEEL:
        owner.wheels.push_back({mp1, mp2});
        return 0;
    case WM_CLOSE:
        owner.closes++;
        return 0;
    case WM_PING:
        owner.pings++;
        if (owner.boxOnPing)
            owner.boxResult = WinMessageBox(HWND_DESKTOP, hwnd, "Asked by the owner", "Ping", 7,
                                            MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class OwnerWindow : public ::testing::Environment {
public:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "DlgTestOwner", OwnerProc, CS_SIZEREDRAW, 0));
        ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_SHELLPOSITION;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "DlgTestOwner", "Owner", 0, 0,
                                       0, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ASSERT_TRUE(ptest::PumpUntil([] { return ptest::IsShown(hwndFrame) && owner.paints > 0; }, 5000));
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

// ------------------------------------------------------------ the dialog procedure

struct DlgLog {
    // Set by the test before the dialog opens.
    USHORT focusAtInit = 0;   // 0: leave the focus to the dialog manager
    USHORT checkAtInit = 0;   // radio button to check in WM_INITDLG
    USHORT limitAtInit = 0;   // EM_SETTEXTLIMIT for ID_NAME
    bool boxOnOk = false;     // OK shows a message box and keeps the dialog open
    ULONG okResult = 101, cancelResult = 102;
    // Seen by the procedure.
    MPARAM initParam = 0;
    MPARAM initFocus = 1;
    std::vector<USHORT> commands;
    std::vector<USHORT> commandSources;
    std::vector<ULONG> controls;  // mp1 of each WM_CONTROL
    ULONG boxResult = 0;
    bool boxReturnedBeforeEnd = false;
} dlg;

MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        dlg.initFocus = mp1;
        dlg.initParam = mp2;
        if (dlg.limitAtInit)
            WinSendDlgItemMsg(hwnd, ID_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(dlg.limitAtInit), MPVOID);
        if (dlg.checkAtInit) WinSendDlgItemMsg(hwnd, dlg.checkAtInit, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        if (dlg.focusAtInit) {
            WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, dlg.focusAtInit));
            return 1;
        }
        return 0;
    case WM_CONTROL:
        dlg.controls.push_back(ULONG(mp1));
        return 0;
    case WM_COMMAND:
        dlg.commands.push_back(SHORT1FROMMP(mp1));
        dlg.commandSources.push_back(SHORT1FROMMP(mp2));
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            if (dlg.boxOnOk) {
                dlg.boxResult = WinMessageBox(HWND_DESKTOP, hwnd, "Not yet", "Test", 0,
                                              MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
                dlg.boxReturnedBeforeEnd = ptest::ActiveModal() == hwnd;
                return 0;
            }
            WinDismissDlg(hwnd, dlg.okResult);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, dlg.cancelResult);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ------------------------------------------------------------ steps inside the loop

constexpr ULONG kLeftOpen = 0xDEAD;  // what the watchdog dismisses a forgotten dialog with
int generation = 0;                  // of the current dialog; stale steps give up
int kParam = 0;

// Runs act inside the modal loop once the innermost modal window is a
// dialog (box false) or a message box (box true).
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

// Runs check inside the running loop once cond holds (polled from the
// loop itself, without a pump of the test's own).
void WhenTrue(std::function<bool()> cond, std::function<void()> then, int tries = 200) {
    int gen = generation;
    ptest::Later(
        [=] {
            if (gen != generation) return;
            if (cond() || tries == 0)
                then();
            else
                WhenTrue(cond, then, tries - 1);
        },
        5);
}

// Opens the test dialog (or another template's) over the client; inDialog
// runs inside its loop and must end it. Returns WinDlgBox's result.
ULONG RunDialog(std::function<void(HWND)> inDialog, ULONG idDlg = IDD_TEST) {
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
                    WinDismissDlg(h, kLeftOpen);
            }
        },
        8000);
    ULONG result = WinDlgBox(HWND_DESKTOP, hwndClient, TestDlgProc, 0, idDlg, &kParam);
    ++generation;
    return result;
}

HWND Item(HWND hwndDlg, ULONG id) { return WinWindowFromID(hwndDlg, id); }
bool Checked(HWND hwndDlg, ULONG id) {
    return WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID) != 0;
}
std::string Text(HWND hwndDlg, ULONG id) {
    char sz[256];
    WinQueryDlgItemText(hwndDlg, id, sizeof sz, sz);
    return sz;
}
const char* NameOf(ULONG id) {
    switch (id) {
    case ID_NAME: return "Name";
    case ID_NOTE: return "Note";
    case ID_RED: return "Red";
    case ID_GREEN: return "Green";
    case ID_BLUE: return "Blue";
    case DID_OK: return "OK";
    case DID_CANCEL: return "Cancel";
    }
    return "?";
}
std::string FocusName(HWND hwndDlg) {
    HWND f = WinQueryFocus(HWND_DESKTOP);
    for (USHORT id : {ID_NAME, ID_NOTE, ID_RED, ID_GREEN, ID_BLUE, DID_OK, DID_CANCEL})
        if (f == Item(hwndDlg, id)) return NameOf(id);
    return "elsewhere";
}

class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ptest::ActiveModal(), 0u);
        dlg = DlgLog{};
        owner.boxOnPing = false;
        owner.boxResult = 0;
    }
    void TearDown() override { EXPECT_EQ(ptest::ActiveModal(), 0u); }
};

// ------------------------------------------------------------ opening and ending

// WM_INITDLG brings the creation parameter; its result decides who sets
// the focus; the dismissal value is what WinDlgBox returns.
TEST_F(Dialog, InitialFocusAndTheDismissValue) {
    struct {
        USHORT focusAtInit;
        const char* focused;
    } const cases[] = {
        {0, "Name"},          // returns 0: the first WS_TABSTOP item
        {ID_NOTE, "Note"},    // returns 1 after setting the focus itself
        {DID_CANCEL, "Cancel"},
        {ID_BLUE, "Blue"},
    };
    ULONG result = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        dlg = DlgLog{};
        dlg.focusAtInit = c.focusAtInit;
        dlg.cancelResult = ++result;
        std::string focused;
        bool shown = false;
        ULONG r = RunDialog([&](HWND h) {
            shown = ptest::IsShown(h);
            focused = FocusName(h);
            WinDismissDlg(h, dlg.cancelResult);
        });
        EXPECT_EQ(r, result);
        EXPECT_TRUE(shown);
        EXPECT_EQ(focused, c.focused);
        EXPECT_EQ(dlg.initParam, MPFROMP(&kParam));
        EXPECT_EQ(dlg.initFocus, 0u);
    }
}

// After WinDlgBox returns, the dialog and its items are gone from the
// window table, and calls on the old handles fail harmlessly.
TEST_F(Dialog, NothingIsLeftAfterTheDialog) {
    ptest::HandleCounts before = ptest::LiveHandles();
    HWND hwndDlg = 0, hwndName = 0;
    ULONG r = RunDialog([&](HWND h) {
        hwndDlg = h;
        hwndName = Item(h, ID_NAME);
        EXPECT_GE(ptest::LiveHandles().windows, before.windows + 10);  // the frame and nine items
        ptest::PressKey(ptest::Key::Escape);
    });
    EXPECT_EQ(r, dlg.cancelResult);
    EXPECT_EQ(ptest::LiveHandles().windows, before.windows);
    ASSERT_NE(hwndName, 0u);
    char sz[8] = "x";
    EXPECT_EQ(WinQueryDlgItemText(hwndDlg, ID_NAME, sizeof sz, sz), 0u);
    EXPECT_STREQ(sz, "");
    EXPECT_FALSE(WinSetDlgItemText(hwndDlg, ID_NAME, "late"));
    EXPECT_FALSE(WinDismissDlg(hwndDlg, 1));
    EXPECT_EQ(WinSendMsg(hwndName, BM_QUERYCHECK, MPVOID, MPVOID), 0u);

    // A template that does not exist opens nothing.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndClient, TestDlgProc, 0, IDD_MISSING, nullptr), 0u);
    EXPECT_EQ(ptest::ActiveModal(), 0u);
    EXPECT_EQ(ptest::LiveHandles().windows, before.windows);
}

// Enter presses the default button wherever the focus is (an entry field,
// a radio button, the other push button); Escape and the host's close
// request give DID_CANCEL; a click gives the button's own id.
TEST_F(Dialog, EnterEscapeAndClicksBecomeCommands) {
    struct {
        const char* what;
        std::function<void(HWND)> act;
        USHORT command;
        USHORT source;
    } const cases[] = {
        {"Enter in an entry field", [](HWND) { ptest::PressKey(ptest::Key::Enter); }, DID_OK,
         CMDSRC_PUSHBUTTON},
        {"Enter on a radio button",
         [](HWND h) {
             ptest::ClickItem(h, ID_GREEN);
             ptest::PressKey(ptest::Key::Enter);
         },
         DID_OK, CMDSRC_PUSHBUTTON},
        {"Enter on Cancel",
         [](HWND h) {
             WinSetFocus(HWND_DESKTOP, Item(h, DID_CANCEL));
             ptest::PressKey(ptest::Key::Enter);
         },
         DID_OK, CMDSRC_PUSHBUTTON},
        {"Escape", [](HWND) { ptest::PressKey(ptest::Key::Escape); }, DID_CANCEL, CMDSRC_OTHER},
        {"close request", [](HWND h) { ptest::RequestClose(h); }, DID_CANCEL, CMDSRC_OTHER},
        {"click on OK", [](HWND h) { ptest::ClickItem(h, DID_OK); }, DID_OK, CMDSRC_PUSHBUTTON},
        {"click on Cancel", [](HWND h) { ptest::ClickItem(h, DID_CANCEL); }, DID_CANCEL,
         CMDSRC_PUSHBUTTON},
        {"Space on Cancel",
         [](HWND h) {
             WinSetFocus(HWND_DESKTOP, Item(h, DID_CANCEL));
             ptest::PressKey(ptest::Key::Space);
         },
         DID_CANCEL, CMDSRC_PUSHBUTTON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg = DlgLog{};
        ULONG r = RunDialog(c.act);
        EXPECT_EQ(r, c.command == DID_OK ? dlg.okResult : dlg.cancelResult);
        ASSERT_EQ(dlg.commands.size(), 1u);
        EXPECT_EQ(dlg.commands[0], c.command);
        EXPECT_EQ(dlg.commandSources[0], c.source);
    }
}

// Enter does nothing while the default button is disabled.
TEST_F(Dialog, EnterWithTheDefaultButtonDisabled) {
    ULONG r = RunDialog([](HWND h) {
        WinEnableWindow(Item(h, DID_OK), FALSE);
        ptest::PressKey(ptest::Key::Enter);
        EXPECT_TRUE(dlg.commands.empty());
        ptest::PressKey(ptest::Key::Escape);
    });
    EXPECT_EQ(r, dlg.cancelResult);
}


// A dialog opens at its template's offset from the lower-left corner of
// its owner's main window (inside the decorations both have): where the main window fills the screen, that is
// the offset from the screen's corner; moved and made smaller, the dialog
// follows it. A frame with FCF_TITLEBAR gets the host's title bar (so it
// can be moved) with the frame item's text as its title; one without
// takes its owner's title.
TEST_F(Dialog, PlacedFromTheOwnersMainWindowWithItsTitle) {
    const RECTL full = ptest::FrameRect(hwndFrame);
    const SIZEL fullClient = ptest::WindowSurfaceSize(hwndClient);
    struct {
        ULONG idDlg;
        LONG x, y;  // the template's frame position, dialog units
        const char* title;
    } const dialogs[] = {{IDD_TEST, 20, 20, "Owner"}, {IDD_TITLED, 30, 24, "Titled"}};
    struct {
        LONG x, y, cx, cy;  // the main window's place and client size; 0: as shell-positioned
    } const places[] = {{0, 0, 0, 0}, {150, 120, 420, 300}};
    for (const auto& p : places) {
        if (p.cx) {
            ptest::MoveFrame(hwndFrame, p.x, p.y);
            ptest::ResizeClient(hwndClient, p.cx, p.cy);
        }
        const RECTL main = ptest::InnerRect(hwndFrame);
        for (const auto& d : dialogs) {
            SCOPED_TRACE(testing::Message() << d.title << " over the main window at " << main.xLeft << ","
                                            << main.yBottom);
            RECTL got{};
            SIZEL offset{};
            std::string title;
            RunDialog(
                [&](HWND h) {
                    got = ptest::InnerRect(h);
                    offset = ptest::DialogUnitsInPixels(h, d.x, d.y);
                    title = ptest::HostTitle(h);
                    WinDismissDlg(h, DID_OK);
                },
                d.idDlg);
            EXPECT_GT(offset.cx, 0);
            EXPECT_EQ(got.xLeft, main.xLeft + offset.cx);
            EXPECT_EQ(got.yTop, main.yTop - offset.cy);  // the lower edges, y down
            EXPECT_EQ(title, d.title);
        }
    }
    ptest::MoveFrame(hwndFrame, full.xLeft, full.yBottom);
    ptest::ResizeClient(hwndClient, fullClient.cx, fullClient.cy);
}

// ------------------------------------------------------------ keyboard order

// Tab walks the WS_TABSTOP items in template order; the radio group is
// one stop, at its checked button (its first button when none is checked).
TEST_F(Dialog, TabOrderIsTemplateOrderWithTheRadioGroupAsOneStop) {
    struct {
        USHORT checked;
        const char* forward[6];
    } const cases[] = {
        {0, {"Note", "Red", "OK", "Cancel", "Name", "Note"}},
        {ID_BLUE, {"Note", "Blue", "OK", "Cancel", "Name", "Note"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked);
        dlg = DlgLog{};
        dlg.checkAtInit = c.checked;
        std::vector<std::string> forward, backward;
        RunDialog([&](HWND h) {
            for (int i = 0; i < 6; i++) {
                ptest::PressKey(ptest::Key::Tab);
                forward.push_back(FocusName(h));
            }
            for (int i = 0; i < 6; i++) {
                ptest::PressKey(ptest::Key::BackTab);
                backward.push_back(FocusName(h));
            }
            WinDismissDlg(h, 0);
        });
        ASSERT_EQ(forward.size(), 6u);
        for (int i = 0; i < 6; i++) EXPECT_EQ(forward[i], c.forward[i]) << "Tab " << i + 1;
        // Back from "Note": Name, Cancel, OK, the group, Note, Name.
        const char* back[6] = {"Name", "Cancel", "OK", c.forward[1], "Note", "Name"};
        for (int i = 0; i < 6; i++) EXPECT_EQ(backward[i], back[i]) << "Backtab " << i + 1;
        EXPECT_TRUE(dlg.controls.empty()) << "tabbing chose a radio button";
    }
}

// ------------------------------------------------------------ radio buttons

// A click checks the button and unchecks the others, and is reported with
// WM_CONTROL (id, BN_CLICKED). The arrow keys move check and focus within
// the group, wrapping, skipping a disabled button, each move reported.
TEST_F(Dialog, RadioGroupClicksAndArrowKeys) {
    struct Step {
        std::function<void(HWND)> act;
        USHORT checked;  // the one checked button afterwards
        std::vector<USHORT> reported;
    };
    auto click = [](USHORT id) { return [id](HWND h) { ptest::ClickItem(h, id); }; };
    auto key = [](ptest::Key k) { return [k](HWND) { ptest::PressKey(k); }; };
    const Step steps[] = {
        {click(ID_GREEN), ID_GREEN, {ID_GREEN}},
        {key(ptest::Key::Down), ID_BLUE, {ID_BLUE}},
        {key(ptest::Key::Right), ID_RED, {ID_RED}},  // wraps
        {key(ptest::Key::Up), ID_BLUE, {ID_BLUE}},   // wraps back
        {key(ptest::Key::Left), ID_GREEN, {ID_GREEN}},
        {click(ID_GREEN), ID_GREEN, {ID_GREEN}},     // again: still a choice
        {[](HWND h) { WinEnableWindow(Item(h, ID_BLUE), FALSE); }, ID_GREEN, {}},
        {key(ptest::Key::Down), ID_RED, {ID_RED}},   // skips the disabled one
        {click(ID_BLUE), ID_RED, {}},                // a disabled button cannot be chosen
        {key(ptest::Key::Up), ID_GREEN, {ID_GREEN}},
    };
    RunDialog([&](HWND h) {
        for (USHORT id : {ID_RED, ID_GREEN, ID_BLUE}) EXPECT_FALSE(Checked(h, id));
        int i = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "step " << i++);
            dlg.controls.clear();
            s.act(h);
            for (USHORT id : {ID_RED, ID_GREEN, ID_BLUE}) EXPECT_EQ(Checked(h, id), id == s.checked) << NameOf(id);
            EXPECT_EQ(FocusName(h), NameOf(s.checked));
            ASSERT_EQ(dlg.controls.size(), s.reported.size());
            for (size_t k = 0; k < s.reported.size(); k++)
                EXPECT_EQ(dlg.controls[k], ULONG(MPFROM2SHORT(s.reported[k], BN_CLICKED)));
        }
        ptest::PressKey(ptest::Key::Escape);
    });
    EXPECT_TRUE(dlg.commands.size() == 1 && dlg.commands[0] == DID_CANCEL);
}

// BM_SETCHECK checks and unchecks without a notification and answers the
// state before; the arrow keys never leave the group for the push buttons.
TEST_F(Dialog, SetCheckAndQueryCheck) {
    RunDialog([](HWND h) {
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_GREEN, BM_SETCHECK, MPFROMSHORT(1), MPVOID), 0u);
        EXPECT_TRUE(Checked(h, ID_GREEN));
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_RED, BM_SETCHECK, MPFROMSHORT(1), MPVOID), 0u);
        EXPECT_TRUE(Checked(h, ID_RED));
        EXPECT_FALSE(Checked(h, ID_GREEN));
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_RED, BM_SETCHECK, MPFROMSHORT(0), MPVOID), 1u);
        for (USHORT id : {ID_RED, ID_GREEN, ID_BLUE}) EXPECT_FALSE(Checked(h, id));
        EXPECT_TRUE(dlg.controls.empty());
        // Messages that an item does not know, and items that are not buttons.
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_NAME, BM_QUERYCHECK, MPVOID, MPVOID), 0u);
        EXPECT_EQ(WinSendDlgItemMsg(h, DID_OK, BM_SETCHECK, MPFROMSHORT(1), MPVOID), 0u);
        EXPECT_EQ(WinSendDlgItemMsg(h, 999, BM_SETCHECK, MPFROMSHORT(1), MPVOID), 0u);

        WinSetFocus(HWND_DESKTOP, Item(h, ID_BLUE));
        for (int i = 0; i < 4; i++) ptest::PressKey(ptest::Key::Down);
        EXPECT_EQ(FocusName(h), "Red");  // Blue, Red, Green, Blue, Red
        WinDismissDlg(h, 0);
    });
}

// ------------------------------------------------------------ a picture

// An SS_BITMAP static shows a copy of the bitmap it was handed: drawing on
// the bitmap afterwards changes nothing until it is handed over again, and
// the bitmap may go. Other items, unknown bitmaps: FALSE.
TEST_F(Dialog, APictureStaticShowsACopyOfItsBitmap) {
    RunDialog([](HWND h) {
        SIZEL sizl = {0, 0};
        HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        BITMAPINFOHEADER bmp = {12, 8, 2, 1, 24};
        HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
        GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr);
        auto fill = [&](LONG x0, LONG x1, LONG rgb) {
            GpiSetColor(hps, rgb);
            POINTL aptl[2] = {{x0, 0}, {x1, 2}};
            GpiBitBlt(hps, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_IGNORE);
        };
        fill(0, 4, 0x102030);
        fill(4, 8, 0xffffff);
        EXPECT_EQ(ptest::ItemPicturePel(h, ID_PICTURE, 0, 0), 0xFFFFFFFFu);  // nothing yet

        EXPECT_EQ(WinSendDlgItemMsg(h, ID_PICTURE, SM_SETHANDLE, MPFROMLONG(hbm), MPVOID), TRUE);
        ULONG shownDark = ptest::ItemPicturePel(h, ID_PICTURE, 1, 1);
        ULONG shownLight = ptest::ItemPicturePel(h, ID_PICTURE, 6, 0);
        EXPECT_EQ(shownDark, ptest::BitmapPel(hbm, 1, 1));
        EXPECT_EQ(shownLight, 0xffffffu);
        EXPECT_NE(shownDark, shownLight);

        fill(0, 8, 0xffffff);
        EXPECT_EQ(ptest::ItemPicturePel(h, ID_PICTURE, 1, 1), shownDark);  // a copy
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_PICTURE, SM_SETHANDLE, MPFROMLONG(hbm), MPVOID), TRUE);
        EXPECT_EQ(ptest::ItemPicturePel(h, ID_PICTURE, 1, 1), 0xffffffu);

        GpiSetBitmap(hps, NULLHANDLE);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        EXPECT_EQ(ptest::ItemPicturePel(h, ID_PICTURE, 1, 1), 0xffffffu);
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_PICTURE, SM_SETHANDLE, MPFROMLONG(hbm), MPVOID), FALSE);
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_LABEL, SM_SETHANDLE, MPVOID, MPVOID), FALSE);
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_ICON, SM_SETHANDLE, MPVOID, MPVOID), FALSE);
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_PICTURE, SM_SETHANDLE, MPVOID, MPVOID), TRUE);
        EXPECT_EQ(ptest::ItemPicturePel(h, ID_PICTURE, 1, 1), 0xFFFFFFFFu);
        WinDismissDlg(h, 0);
    });
}

// ------------------------------------------------------------ entry fields

// A change of an entry field's text, typed or set, is reported to the
// dialog as WM_CONTROL EN_CHANGE with the field's id.
TEST_F(Dialog, EntryFieldsReportTheirChanges) {
    RunDialog([](HWND h) {
        dlg.controls.clear();
        ptest::ReplaceItemText(h, ID_NAME, "ab");
        ASSERT_FALSE(dlg.controls.empty());
        for (ULONG c : dlg.controls) EXPECT_EQ(c, ULONG(MPFROM2SHORT(ID_NAME, EN_CHANGE)));
        dlg.controls.clear();
        WinSetDlgItemText(h, ID_NOTE, "set");
        EXPECT_EQ(dlg.controls, std::vector<ULONG>{ULONG(MPFROM2SHORT(ID_NOTE, EN_CHANGE))});
        WinDismissDlg(h, 0);
    });
}

// EM_SETTEXTLIMIT stops typing at the limit; without one a field takes
// long texts (the layer sets no limit of its own).
TEST_F(Dialog, TextLimitStopsTyping) {
    dlg.limitAtInit = 5;
    const std::string longText(60, 'q');
    RunDialog([&](HWND h) {
        ptest::ReplaceItemText(h, ID_NAME, "abcdefgh");
        EXPECT_EQ(Text(h, ID_NAME), "abcde");
        ptest::PressKey(ptest::Key::Backspace);
        ptest::TypeText("XY");
        EXPECT_EQ(Text(h, ID_NAME), "abcdX");
        ptest::ReplaceItemText(h, ID_NOTE, longText);
        EXPECT_EQ(Text(h, ID_NOTE), longText);
        // A limit set later holds for the next typing as well.
        EXPECT_EQ(WinSendDlgItemMsg(h, ID_NOTE, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID), TRUE);
        ptest::ReplaceItemText(h, ID_NOTE, "12345");
        EXPECT_EQ(Text(h, ID_NOTE), "123");
        WinDismissDlg(h, 0);
    });
}

// The buffer size counts the NUL; the text is cut to fit, nothing is
// written past the buffer, and the result is the count copied.
TEST_F(Dialog, QueryTextIsCutToTheBuffer) {
    const std::string text = "Hello, world";  // 12 characters
    struct {
        LONG cch;
        ULONG copied;
    } const cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {12, 11}, {13, 12}, {14, 12}, {64, 12}};
    RunDialog([&](HWND h) {
        for (USHORT id : {ID_NAME, ID_LABEL}) {
            ASSERT_TRUE(WinSetDlgItemText(h, id, text.c_str()));
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << NameOf(id) << " size " << c.cch);
                char area[80];
                std::memset(area, '#', sizeof area);
                char* buffer = area + 4;  // guard bytes before and after
                EXPECT_EQ(WinQueryDlgItemText(h, id, c.cch, buffer), c.copied);
                if (c.cch > 0) {
                    EXPECT_EQ(std::string(buffer), text.substr(0, c.copied));
                }
                for (char* p = area; p < buffer; p++) EXPECT_EQ(*p, '#');
                for (char* p = buffer + c.cch; p < area + sizeof area; p++)
                    ASSERT_EQ(*p, '#') << "written at " << (p - buffer);
            }
        }
        // An unknown item: an empty text.
        char sz[4] = "abc";
        EXPECT_EQ(WinQueryDlgItemText(h, 999, sizeof sz, sz), 0u);
        EXPECT_STREQ(sz, "");
        EXPECT_FALSE(WinSetDlgItemText(h, 999, "x"));
        WinDismissDlg(h, 0);
    });
}

// Text to a 16-bit number, unsigned and signed: what is returned and what
// the variable holds afterwards (0 for every text that fails).
TEST_F(Dialog, QueryShortTable) {
    struct {
        const char* text;
        BOOL okUnsigned;
        USHORT valueUnsigned;
        BOOL okSigned;
        SHORT valueSigned;
    } const cases[] = {
        {"0", TRUE, 0, TRUE, 0},
        {"500", TRUE, 500, TRUE, 500},
        {"0042", TRUE, 42, TRUE, 42},
        {" 77 ", TRUE, 77, TRUE, 77},
        {"32767", TRUE, 32767, TRUE, 32767},
        {"32768", TRUE, 32768, FALSE, 0},
        {"65535", TRUE, 65535, FALSE, 0},
        {"65536", FALSE, 0, FALSE, 0},
        {"70000", FALSE, 0, FALSE, 0},
        {"999999999", FALSE, 0, FALSE, 0},
        {"99999999999999999999", FALSE, 0, FALSE, 0},
        {"-5", FALSE, 0, TRUE, -5},
        {"+5", FALSE, 0, TRUE, 5},
        {"-32768", FALSE, 0, TRUE, -32768},
        {"-32769", FALSE, 0, FALSE, 0},
        {"-0", FALSE, 0, TRUE, 0},
        {"", FALSE, 0, FALSE, 0},
        {"   ", FALSE, 0, FALSE, 0},
        {"abc", FALSE, 0, FALSE, 0},
        {"12a", FALSE, 0, FALSE, 0},
        {"1 2", FALSE, 0, FALSE, 0},
        {"-", FALSE, 0, FALSE, 0},
        {"1.5", FALSE, 0, FALSE, 0},
    };
    RunDialog([&](HWND h) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("\"") + c.text + "\"");
            ptest::ReplaceItemText(h, ID_NAME, c.text);
            ASSERT_EQ(Text(h, ID_NAME), c.text);
            SHORT s = 0x5A5A;
            EXPECT_EQ(WinQueryDlgItemShort(h, ID_NAME, &s, FALSE), c.okUnsigned);
            EXPECT_EQ(USHORT(s), c.valueUnsigned);
            s = 0x5A5A;
            EXPECT_EQ(WinQueryDlgItemShort(h, ID_NAME, &s, TRUE), c.okSigned);
            EXPECT_EQ(s, c.valueSigned);
        }
        // Numbers written into a field, and read back.
        struct {
            USHORT value;
            BOOL fSigned;
            const char* text;
        } const writes[] = {{0, FALSE, "0"}, {65535, FALSE, "65535"}, {65535, TRUE, "-1"},
                            {32768, TRUE, "-32768"}, {500, TRUE, "500"}};
        for (const auto& w : writes) {
            EXPECT_TRUE(WinSetDlgItemShort(h, ID_NOTE, w.value, w.fSigned));
            EXPECT_EQ(Text(h, ID_NOTE), w.text);
            SHORT s = 0;
            EXPECT_TRUE(WinQueryDlgItemShort(h, ID_NOTE, &s, w.fSigned));
            EXPECT_EQ(USHORT(s), w.value);
        }
        SHORT s = 0x5A5A;
        EXPECT_FALSE(WinQueryDlgItemShort(h, 999, &s, FALSE));
        EXPECT_EQ(s, 0);
        WinDismissDlg(h, 0);
    });
}

// ------------------------------------------------------------ modality

// A message box opened by the dialog procedure: it is modal over the
// dialog (a click on the dialog does nothing), closes first, returns
// MBID_OK to the procedure, and the dialog goes on running.
TEST_F(Dialog, MessageBoxInsideTheDialog) {
    dlg.boxOnOk = true;
    ptest::MessageBoxInfo info;
    HWND hwndDlg = 0;
    bool dialogBackOnTop = false;
    ULONG r = RunDialog([&](HWND h) {
        hwndDlg = h;
        WhenModal(true, [&](HWND box) {
            EXPECT_TRUE(ptest::QueryMessageBox(box, &info));
            EXPECT_TRUE(ptest::IsShown(box));
            ptest::ClickItem(hwndDlg, DID_CANCEL);  // blocked by the box
            ptest::PressKey(ptest::Key::Escape);    // goes to the box, which closes
            WhenModal(false, [&](HWND again) {
                dialogBackOnTop = again == hwndDlg;
                EXPECT_EQ(dlg.boxResult, MBID_OK);
                EXPECT_TRUE(dlg.boxReturnedBeforeEnd);
                ptest::ClickItem(again, DID_CANCEL);
            });
        });
        ptest::ClickItem(h, DID_OK);  // opens the box, nested in this step
    });
    EXPECT_EQ(info.text, "Not yet");
    EXPECT_EQ(info.caption, "Test");
    EXPECT_EQ(info.style, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    EXPECT_EQ(info.owner, hwndDlg);
    EXPECT_TRUE(dialogBackOnTop);
    EXPECT_EQ(r, dlg.cancelResult);
    std::vector<USHORT> want = {DID_OK, DID_CANCEL};
    EXPECT_EQ(dlg.commands, want);
}

// While the dialog is open the owner still gets its posted messages and
// its paints, dispatched by the dialog's loop; a message box that the
// owner opens from such a message works the same way, over the dialog.
TEST_F(Dialog, TheOwnerIsServedDuringTheLoop) {
    int pingsSeen = -1, paintsBefore = 0;
    bool painted = false;
    ptest::MessageBoxInfo info;
    ULONG r = RunDialog([&](HWND h) {
        EXPECT_TRUE(WinPostMsg(hwndClient, WM_PING, MPVOID, MPVOID));
        paintsBefore = owner.paints;
        WinInvalidateRect(hwndClient, nullptr, FALSE);
        WhenTrue([] { return owner.pings == 1; }, [&, h] {
            pingsSeen = owner.pings;
            painted = owner.paints > paintsBefore;
            owner.boxOnPing = true;
            WinPostMsg(hwndClient, WM_PING, MPVOID, MPVOID);
            WhenModal(true, [&, h](HWND box) {
                ptest::QueryMessageBox(box, &info);
                ptest::CloseMessageBox(box);
                WhenModal(false, [h](HWND again) {
                    EXPECT_EQ(again, h);
                    EXPECT_EQ(owner.boxResult, MBID_OK);
                    ptest::PressKey(ptest::Key::Enter);
                });
            });
        });
    });
    EXPECT_EQ(r, dlg.okResult);
    EXPECT_EQ(pingsSeen, 1);
    EXPECT_TRUE(painted);
    EXPECT_EQ(owner.pings, 2);
    EXPECT_EQ(info.text, "Asked by the owner");
    EXPECT_EQ(info.caption, "Ping");
    EXPECT_EQ(info.style, MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
    EXPECT_EQ(info.owner, hwndClient);
}

// The owner takes no pointer or key input while the dialog is open, and
// takes it again afterwards.
TEST_F(Dialog, TheOwnerTakesNoInputWhileOpen) {
    // Input left over from earlier tests (a key release that followed the
    // key that closed a dialog) is handled first.
    ptest::PumpUntil([] { return false; }, 30);
    int inputBefore = owner.input;
    int inputDuring = -1;
    RunDialog([&](HWND h) {
        ptest::MouseAt(hwndClient, ptest::Mouse::Press, 10, 10);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, 10, 10);
        WinPostMsg(hwndClient, WM_PING, MPVOID, MPVOID);  // a marker behind any queued input
        int pings = owner.pings;
        WhenTrue([pings] { return owner.pings > pings; }, [&, h] {
            inputDuring = owner.input - inputBefore;
            WinDismissDlg(h, 0);
        });
    });
    EXPECT_EQ(inputDuring, 0);
    // The same input after the dialog reaches the owner.
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, 10, 10);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, 10, 10);
    EXPECT_TRUE(ptest::PumpUntil([&] { return owner.input > inputBefore; }, 2000));
}

// A message box is wide enough for its title bar to show its title whole:
// the title's text, and room for the window manager's icon and two
// buttons (a title bar's height each), also where the text is short.
TEST_F(Dialog, MessageBoxesAreWideEnoughForTheirTitle) {
    ASSERT_TRUE(WinRegisterClass(hab, "DlgTestTitled", WinDefWindowProc, 0, 0));
    ULONG fl = FCF_TITLEBAR | FCF_SHELLPOSITION;
    HWND hwndTitledClient = 0;
    HWND hwndTitled = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "DlgTestTitled",
                                         "KORVIDAX, the viewer of the Mandelbrot set", 0, 0, 0,
                                         &hwndTitledClient);
    ASSERT_NE(hwndTitled, 0u);
    struct {
        HWND owner;
        const char* text;
        const char* title;  // the box's: the owner's, or the caption over the desktop
    } const cases[] = {
        {HWND_DESKTOP, "The image is completed.", "Korvidax Set"},
        {HWND_DESKTOP, "OK.", "Korvidax Set"},
        {hwndTitledClient, "OK.", "KORVIDAX, the viewer of the Mandelbrot set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SCOPED_TRACE(c.text);
        int cxBox = 0, cxTitle = 0, cyBar = 0;
        std::string title;
        int gen = ++generation;
        WhenModal(true, [&](HWND box) {
            EXPECT_TRUE(ptest::MessageBoxTitleRoom(box, &cxBox, &cxTitle, &cyBar));
            title = ptest::HostTitle(box);
            ptest::CloseMessageBox(box);
        });
        ptest::Later([gen] {
            if (gen != generation) return;
            ADD_FAILURE() << "the message box was left open";
            if (HWND h = ptest::ActiveModal()) ptest::CloseMessageBox(h);
        }, 8000);
        WinMessageBox(HWND_DESKTOP, c.owner, c.text, "Korvidax Set", 0, MB_OK | MB_INFORMATION);
        ++generation;
        EXPECT_EQ(title, c.title);
        EXPECT_GT(cxTitle, 0);
        EXPECT_GE(cxBox, cxTitle + 3 * cyBar) << "title " << cxTitle << ", bar " << cyBar;
    }
    WinDestroyWindow(hwndTitled);
}

// The window manager's close of the main window while modal windows are
// open (or Alt+F4 typed into a message box, where no window manager takes
// that key): a message box that only informs closes and the request
// reaches the client as WM_CLOSE (whose default answer ends the program);
// a box that warns, a dialog, or a box over a dialog stays open, comes to
// the front and the request is refused (nothing reaches the client, then
// or later).
TEST_F(Dialog, ACloseRequestWhileModalWindowsAreOpen) {
    enum class Open { InformingBox, WarningBox, Dialog, BoxOverDialog };
    struct {
        const char* name;
        Open open;
        bool altF4;  // Alt+F4 typed into the modal window instead of the frame's close
        bool passedOn;
    } const cases[] = {
        {"informing box", Open::InformingBox, false, true},
        {"Alt+F4 in an informing box", Open::InformingBox, true, true},
        {"warning box", Open::WarningBox, false, false},
        {"Alt+F4 in a warning box", Open::WarningBox, true, false},
        {"dialog", Open::Dialog, false, false},
        {"informing box over a dialog", Open::BoxOverDialog, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int closesBefore = owner.closes;
        bool stayedOpen = false, inFront = false;
        int closesDuring = -1, closesAtReturn = -1;
        // Inside the innermost modal loop: the request, then a look once
        // the queue has been served.
        auto request = [&](HWND modal) {
            if (c.altF4) {
                ptest::PressKey(ptest::Key::AltF4);
            } else {
                ptest::ActivateFrame(hwndFrame);
                ptest::RequestClose(hwndFrame);
            }
            WinPostMsg(hwndClient, WM_PING, MPVOID, MPVOID);
            int pings = owner.pings;
            WhenTrue([pings] { return owner.pings > pings; }, [&, modal] {
                closesDuring = owner.closes - closesBefore;
                stayedOpen = ptest::ActiveModal() == modal;
                inFront = ptest::IsActive(modal);
                if (stayedOpen) {
                    if (ptest::QueryMessageBox(modal, nullptr))
                        ptest::CloseMessageBox(modal);
                    else
                        WinDismissDlg(modal, DID_CANCEL);
                }
            });
        };
        auto box = [&](HWND hwndOwner, ULONG style) {
            int gen = ++generation;
            WhenModal(true, request);
            ptest::Later([gen] {
                if (gen != generation) return;
                ADD_FAILURE() << "the message box was left open";
                if (HWND h = ptest::ActiveModal()) ptest::CloseMessageBox(h);
            }, 8000);
            ULONG r = WinMessageBox(HWND_DESKTOP, hwndOwner, "The image is completed.", "Korvidax Set", 0, style);
            ++generation;
            closesAtReturn = owner.closes - closesBefore;
            EXPECT_EQ(r, MBID_OK);
        };
        switch (c.open) {
        case Open::InformingBox: box(hwndClient, MB_OK | MB_INFORMATION | MB_MOVEABLE); break;
        case Open::WarningBox: box(hwndClient, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE); break;
        case Open::Dialog: RunDialog(request); break;
        case Open::BoxOverDialog:
            RunDialog([&](HWND dlg) {
                ptest::Later([&, dlg] {
                    box(dlg, MB_OK | MB_INFORMATION | MB_MOVEABLE);
                    WinDismissDlg(dlg, DID_CANCEL);
                });
            });
            break;
        }
        EXPECT_EQ(ptest::ActiveModal(), 0u);
        ptest::PumpUntil([] { return false; }, 100);
        if (c.passedOn) {
            EXPECT_EQ(closesAtReturn, 0) << "dispatched only once the box has ended";
            EXPECT_EQ(owner.closes - closesBefore, 1);
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_TRUE(inFront);
            EXPECT_EQ(closesDuring, 0);
            EXPECT_EQ(owner.closes - closesBefore, 0) << "refused, not kept for later";
        }
    }
}

// A box that only informs ends with the first wheel turn over its owner
// or navigation key typed into it, which then reaches the owner after the
// box has returned, once and as it would without the box; Enter only ends
// it, and a warning box takes no wheel turn.
TEST_F(Dialog, WheelAndNavigationKeysEndAnInformingBoxAndGoOn) {
    enum class Act { Wheel, Plus, Left, Home, Enter };
    struct {
        const char* name;
        ULONG icon;
        Act act;
        bool ends;       // the input itself ends the box
        bool passedOn;   // and reaches the owner
    } const cases[] = {
        {"wheel", MB_INFORMATION, Act::Wheel, true, true},
        {"plus", MB_INFORMATION, Act::Plus, true, true},
        {"left arrow", MB_INFORMATION, Act::Left, true, true},
        {"home", MB_INFORMATION, Act::Home, true, true},
        {"enter", MB_INFORMATION, Act::Enter, true, false},
        {"wheel over a warning box's owner", MB_ICONEXCLAMATION, Act::Wheel, false, false},
        {"plus into a warning box", MB_ICONEXCLAMATION, Act::Plus, false, false},
    };
    auto act = [](Act a) {
        switch (a) {
        case Act::Wheel: ptest::WheelAt(hwndClient, 30, 20, 1); break;
        case Act::Plus: ptest::TypeText("+"); break;
        case Act::Left: ptest::PressKey(ptest::Key::Left); break;
        case Act::Home: ptest::PressKey(ptest::Key::Home); break;
        case Act::Enter: ptest::PressKey(ptest::Key::Enter); break;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ptest::PumpUntil([] { return false; }, 30);  // what earlier tests left queued
        owner.wheels.clear();
        owner.keys.clear();
        const int pingsBefore = owner.pings;
        bool stayedOpen = false;
        int gen = ++generation;
        WhenModal(true, [&](HWND box) {
            act(c.act);
            WinPostMsg(hwndClient, WM_PING, MPVOID, MPVOID);  // a marker behind the input
            int pings = owner.pings;
            // Reached only while the box is still open.
            WhenTrue([pings] { return owner.pings > pings; }, [&, box] {
                stayedOpen = ptest::ActiveModal() == box;
                if (stayedOpen) ptest::CloseMessageBox(box);
            });
        });
        ptest::Later([gen] {
            if (gen != generation) return;
            ADD_FAILURE() << "the message box was left open";
            if (HWND h = ptest::ActiveModal()) ptest::CloseMessageBox(h);
        }, 8000);
        ULONG r = WinMessageBox(HWND_DESKTOP, hwndClient, "The image is completed.", "Korvidax Set", 0,
                                MB_OK | c.icon | MB_MOVEABLE);
        ++generation;
        const size_t wheelsAtReturn = owner.wheels.size(), keysAtReturn = owner.keys.size();
        EXPECT_EQ(r, MBID_OK);
        EXPECT_EQ(stayedOpen, !c.ends);
        EXPECT_TRUE(ptest::PumpUntil([&] { return owner.pings > pingsBefore; }, 2000));
        ptest::PumpUntil([] { return false; }, 30);
        const size_t expected = c.passedOn ? 1 : 0;
        if (c.act == Act::Wheel && !c.ends) {
            // The test's wheel event goes to the owner's host window directly,
            // where the host's modality does not stop it (a real one is
            // dropped before): the box just must not take it or add one.
            EXPECT_EQ(owner.wheels.size(), wheelsAtReturn);
            EXPECT_LE(owner.wheels.size(), 1u);
            continue;
        }
        EXPECT_EQ(wheelsAtReturn + keysAtReturn, 0u) << "nothing reaches the owner while the box is up";
        if (c.act == Act::Wheel) {
            ASSERT_EQ(owner.wheels.size(), expected);
            EXPECT_EQ(owner.keys.size(), 0u);
            if (expected) {
                EXPECT_EQ(SHORT1FROMMP(owner.wheels[0].mp1), 30);
                EXPECT_EQ(SHORT2FROMMP(owner.wheels[0].mp1), 20);
                EXPECT_EQ(SHORT(SHORT1FROMMP(owner.wheels[0].mp2)), WHEEL_DELTA);
                EXPECT_EQ(SHORT2FROMMP(owner.wheels[0].mp2), 0);
            }
            continue;
        }
        EXPECT_EQ(owner.wheels.size(), 0u);
        ASSERT_EQ(owner.keys.size(), expected);
        if (!expected) continue;
        // The same key typed into the owner without a box gives the same message.
        const auto passed = owner.keys[0];
        owner.keys.clear();
        act(c.act);
        ASSERT_TRUE(ptest::PumpUntil([] { return !owner.keys.empty(); }, 2000));
        EXPECT_EQ(passed.mp1, owner.keys[0].mp1);
        EXPECT_EQ(passed.mp2, owner.keys[0].mp2);
        EXPECT_NE(SHORT1FROMMP(passed.mp1) & (KC_CHAR | KC_VIRTUALKEY), 0);
    }
}

// The save dialog gives a name typed without an extension the proposed
// name's; a typed extension stays, whichever it is.
TEST_F(Dialog, SaveDialogAddsTheProposedExtension) {
    char folder[] = "/tmp/korvidax-filedlg-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    struct {
        const char* typed;
        const char* chosen;
    } const cases[] = {{"noext", "noext.png"}, {"pic.jpg", "pic.jpg"}, {"pic.gif", "pic.gif"}, {"pic.PNG", "pic.PNG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FILEDLG fild = {};
        fild.cbSize = sizeof fild;
        fild.fl = FDS_SAVEAS_DIALOG;
        std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s/korvidax.png", folder);
        bool asked = false;
        int gen = ++generation;
        WhenModal(false, [&](HWND h) {
            asked = ptest::QueryFileDialog(h, nullptr);
            ptest::AnswerFileDialog(h, dir + "/" + c.typed);
        });
        ptest::Later([gen] {
            if (gen != generation) return;
            ADD_FAILURE() << "the file dialog was left open";
            if (ptest::ActiveModal()) ptest::PressKey(ptest::Key::Escape);
        }, 8000);
        ASSERT_NE(WinFileDlg(HWND_DESKTOP, hwndClient, &fild), 0u);
        ++generation;
        EXPECT_TRUE(asked);
        EXPECT_EQ(fild.lReturn, DID_OK);
        EXPECT_EQ(std::string(fild.szFullFile), dir + "/" + c.chosen);
    }
    rmdir(folder);
}

// A message box straight over a window, with each icon style; the owner
// may also be a client not shown yet (a failure told while the window is
// being created) or the desktop.
TEST_F(Dialog, MessageBoxOverAWindow) {
    ASSERT_TRUE(WinRegisterClass(hab, "DlgTestQuiet", WinDefWindowProc, 0, 0));
    ULONG fl = FCF_TITLEBAR | FCF_SHELLPOSITION;
    HWND hwndHiddenClient = 0;
    HWND hwndHidden = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "DlgTestQuiet", "Hidden", 0, 0, 0,
                                         &hwndHiddenClient);
    ASSERT_NE(hwndHidden, 0u);
    ASSERT_FALSE(ptest::IsShown(hwndHidden));
    struct {
        ULONG icon;
        HWND owner;
    } const cases[] = {
        {MB_ICONQUESTION, hwndClient}, {MB_ICONEXCLAMATION, hwndClient}, {MB_ICONASTERISK, hwndClient},
        {MB_ICONHAND, hwndClient},     {MB_OK, hwndClient},             {MB_ICONEXCLAMATION, hwndHiddenClient},
        {MB_ICONASTERISK, HWND_DESKTOP},
    };
    for (const auto& c : cases) {
        const ULONG icon = c.icon;
        SCOPED_TRACE(testing::Message() << icon << " owner " << c.owner);
        ptest::MessageBoxInfo info;
        bool shown = false;
        int gen = ++generation;
        WhenModal(true, [&](HWND box) {
            ptest::QueryMessageBox(box, &info);
            shown = ptest::IsShown(box);
            ptest::CloseMessageBox(box);
        });
        ptest::Later([gen] {
            if (gen != generation) return;
            ADD_FAILURE() << "the message box was left open";
            if (HWND h = ptest::ActiveModal()) ptest::CloseMessageBox(h);
        }, 8000);
        ULONG r = WinMessageBox(HWND_DESKTOP, c.owner, "The image is completed.", "Korvidax Set", 0,
                                MB_OK | icon | MB_MOVEABLE);
        ++generation;
        EXPECT_EQ(r, MBID_OK);
        EXPECT_TRUE(shown);
        EXPECT_EQ(info.text, "The image is completed.");
        EXPECT_EQ(info.caption, "Korvidax Set");
        EXPECT_EQ(info.style, MB_OK | icon | MB_MOVEABLE);
        EXPECT_EQ(info.owner, c.owner);
        EXPECT_EQ(ptest::ActiveModal(), 0u);
    }
    WinDestroyWindow(hwndHidden);
}

// A WM_QUIT that arrives while the dialog is open ends its loop: the
// dialog goes away undismissed (result 0) and the quit is left for the
// program's own WinGetMsg.
TEST_F(Dialog, AQuitEndsTheDialogAndStaysQueued) {
    ptest::HandleCounts before = ptest::LiveHandles();
    ULONG r = RunDialog([](HWND) { WinPostMsg(hwndClient, WM_QUIT, MPVOID, MPVOID); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(ptest::ActiveModal(), 0u);
    EXPECT_EQ(ptest::LiveHandles().windows, before.windows);
    QMSG qmsg;
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, 0, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
}

}  // namespace
