// The platform layer's public interface: the window system (windows,
// messages, dialogs, message boxes, painting), the graphics interface
// (device contexts, presentation spaces, bitmaps, drawing, text) and the
// control program (RAM semaphores, the process-wide critical section,
// threads). Everything above platform/ talks to the host only through this
// header; how it is realised on the host is platform/'s own business.
//
// Coordinates are pels with the origin at the lower-left corner and y
// growing upward. Rectangles include their lower-left corner and exclude
// their upper-right one. Handles are 32-bit ids: a stale or foreign handle
// makes a call fail (FALSE / 0) instead of crashing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- basic types

using BYTE = std::uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint32_t;
using PVOID = void*;
using PSZ = char*;
using PCSZ = const char*;
using PCH = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles: 32-bit ids looked up in the layer's tables; 0 is no handle.
using LHANDLE = std::uint32_t;
using HAB = LHANDLE;      // anchor block (one per thread that joins)
using HMQ = LHANDLE;      // message queue
using HWND = LHANDLE;     // window
using HPS = LHANDLE;      // presentation space
using HDC = LHANDLE;      // device context
using HBITMAP = LHANDLE;  // bitmap
using HMODULE = LHANDLE;  // resource module; 0 is the program itself
using HMF = LHANDLE;

inline constexpr LHANDLE NULLHANDLE = 0;
inline constexpr HWND HWND_DESKTOP = 1;

// Message parameters and results are pointer-sized: a dialog's creation
// parameter and a thread's start argument are addresses. The 16-bit halves
// of a parameter are the halves of its low 32 bits.
using MPARAM = std::uintptr_t;
using MRESULT = std::uintptr_t;

inline constexpr MPARAM MPVOID = 0;

constexpr MPARAM MPFROMSHORT(USHORT s) { return MPARAM(s); }
constexpr MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
    return MPARAM(ULONG(lo) | (ULONG(hi) << 16));
}
constexpr MPARAM MPFROMLONG(ULONG l) { return MPARAM(l); }
inline MPARAM MPFROMP(const void* p) { return reinterpret_cast<MPARAM>(p); }
constexpr USHORT SHORT1FROMMP(MPARAM mp) { return USHORT(ULONG(mp) & 0xFFFF); }
constexpr USHORT SHORT2FROMMP(MPARAM mp) { return USHORT(ULONG(mp) >> 16); }
constexpr ULONG LONGFROMMP(MPARAM mp) { return ULONG(mp); }
inline PVOID PVOIDFROMMP(MPARAM mp) { return reinterpret_cast<PVOID>(mp); }
constexpr MRESULT MRFROMSHORT(USHORT s) { return MRESULT(s); }
constexpr MRESULT MRFROMLONG(ULONG l) { return MRESULT(l); }
constexpr USHORT SHORT1FROMMR(MRESULT mr) { return USHORT(ULONG(mr) & 0xFFFF); }

struct POINTL {
    LONG x;
    LONG y;
};

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};

struct SIZEL {
    LONG cx;
    LONG cy;
};

// A window procedure (also a dialog procedure).
using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
};

// ---------------------------------------------------------------- messages

inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_CHAR = 0x007A;
// The mouse wheel turned: mp1 the pointer position (as for the other mouse
// messages), mp2 low half the turn as a signed count of WHEEL_DELTA steps
// per notch (positive away from the user), high half the KC_ shift flags.
inline constexpr ULONG WM_MOUSEWHEEL = 0x007C;
inline constexpr SHORT WHEEL_DELTA = 120;
inline constexpr ULONG WM_USER = 0x1000;

// WM_COMMAND mp2, low half: where the command came from.
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_OTHER = 0;

// WM_CONTROL mp1 high half for a button: it was clicked.
inline constexpr USHORT BN_CLICKED = 1;
// WM_CONTROL mp1 high half for an entry field: its text changed (typed, or
// set with WinSetDlgItemText); mp2 the field's window.
inline constexpr USHORT EN_CHANGE = 4;

// WM_CHAR mp1 low half: key flags. mp2: character (low), virtual key (high).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;

// Virtual keys (WM_CHAR mp2 high half, with KC_VIRTUALKEY).
inline constexpr USHORT VK_NEWLINE = 1;  // Return
inline constexpr USHORT VK_ENTER = 2;    // Enter on the keypad
inline constexpr USHORT VK_ESC = 3;
inline constexpr USHORT VK_TAB = 4;
inline constexpr USHORT VK_BACKTAB = 5;
inline constexpr USHORT VK_SPACE = 6;
inline constexpr USHORT VK_LEFT = 7;
inline constexpr USHORT VK_UP = 8;
inline constexpr USHORT VK_RIGHT = 9;
inline constexpr USHORT VK_DOWN = 10;
inline constexpr USHORT VK_HOME = 11;
inline constexpr USHORT VK_END = 12;

// WM_SIZE: mp1 old size, mp2 new size; each cx in the low, cy in the high half.
// Mouse messages: mp1 = x (low half) and y (high half), signed, client pels.

// ---------------------------------------------------------------- styles, flags

inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

inline constexpr ULONG CS_SIZEREDRAW = 0x0004;

inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;

inline constexpr ULONG FS_DLGBORDER = 0x00000080;

// Static control styles.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_ICON = 0x0003;
// A static that shows a bitmap the program hands it (SM_SETHANDLE), scaled
// to the item's rectangle; empty until then.
inline constexpr ULONG SS_BITMAP = 0x0004;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;

// Entry field styles.
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;

// Button styles.
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_DEFAULT = 0x0400;

// Menu item styles and attributes.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIA_DISABLED = 0x4000;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIT_NONE = 0xFFFF;  // id of an item that has none

// Item id of a frame's menu bar (WinWindowFromID(frame, FID_MENU)).
inline constexpr ULONG FID_MENU = 0x8005;
// Menu message: mp1 = item id (low half), search submenus (high half);
// mp2 = the attributes to change (low half) and their new values (high half).
inline constexpr ULONG MM_SETITEMATTR = 0x0192;

// Control messages.
inline constexpr ULONG BM_QUERYCHECK = 0x0124;
inline constexpr ULONG BM_SETCHECK = 0x0125;
inline constexpr ULONG EM_SETSEL = 0x0142;  // mp1: first (low) and last (high) selected character
// To an SS_BITMAP static: mp1 a bitmap, whose pels the item shows from now
// on (it takes a copy, so the bitmap may be drawn on or deleted after), or
// 0 to show nothing. TRUE when done; FALSE for an unknown bitmap or an item
// of another kind. Send it again after drawing to show the new pels.
inline constexpr ULONG SM_SETHANDLE = 0x0100;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;

// Standard dialog ids.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;

// Message box styles and results.
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_ICONASTERISK = 0x0030;
inline constexpr ULONG MB_INFORMATION = MB_ICONASTERISK;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_MOVEABLE = 0x4000;
inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// System values (WinQuerySysValue), in device pixels.
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CYTITLEBAR = 30;
inline constexpr LONG SV_CYMENU = 35;
inline constexpr LONG SV_CXFULLSCREEN = 36;
inline constexpr LONG SV_CYFULLSCREEN = 37;

// ---------------------------------------------------------------- resources

// Resource types.
inline constexpr ULONG RT_POINTER = 1;  // icon in the 1,056-byte icon format
inline constexpr ULONG RT_MENU = 4;     // MENUTEMPLATE
inline constexpr ULONG RT_DIALOG = 5;   // DLGTEMPLATE

// One entry of a program's resource table.
struct RESOURCE {
    ULONG type;
    ULONG id;
    const void* data;  // the record for the type
    ULONG cb;          // its size in bytes (for RT_POINTER the byte count of the icon)
};

// The program's own resource table (module 0). An executable that has
// resources defines these two; one that has none need not, and every
// lookup then fails harmlessly.
extern "C" const RESOURCE aresProgram[] __attribute__((weak));
extern "C" const ULONG cresProgram __attribute__((weak));

// Menu template: a flat list in display order. Level 0 items are the menu
// bar; level 1 items belong to the submenu of the level-0 item before them.
// "~" before a letter marks its mnemonic. A tab in a command's text starts
// its key, shown beside the text and active while the frame is ("Ctrl+S",
// "Alt+Left", "Home": modifiers joined with "+", then the key's name).
struct MENUITEMTEMPLATE {
    USHORT level;
    USHORT style;      // MIS_*
    USHORT attribute;  // MIA_*
    USHORT id;         // MIT_NONE for submenu heads and separators
    const char* text;  // null for a separator
};

struct MENUTEMPLATE {
    USHORT codepage;
    USHORT cItems;
    const MENUITEMTEMPLATE* items;
};

// Window classes of dialog items.
inline constexpr ULONG WC_FRAME = 0xFFFF0001;
inline constexpr ULONG WC_BUTTON = 0xFFFF0003;
inline constexpr ULONG WC_STATIC = 0xFFFF0005;
inline constexpr ULONG WC_ENTRYFIELD = 0xFFFF0006;

// One item of a dialog template. Item 0 is the dialog frame, the others its
// children, in template (and tab) order. Positions and sizes are dialog
// units (x: a quarter of the dialog font's average character width, y: an
// eighth of its height), origin at the frame's lower-left corner.
struct DLGTITEM {
    ULONG windowClass;  // WC_*
    USHORT id;
    const char* text;  // for an SS_ICON static: 0xFF then the 16-bit icon id
    USHORT cchText;    // bytes of text (needed for the icon reference)
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG style;
    ULONG ctlData;  // frame creation flags (FCF_*) for the frame item
};

struct DLGTEMPLATE {
    USHORT codepage;
    USHORT cItems;
    const DLGTITEM* items;
};

// ---------------------------------------------------------------- window system

// Joins the calling thread to the window system. The first thread to join
// becomes the window thread and opens the display; 0 if it cannot be
// opened. With WI_NODISPLAY the first thread joins without a display:
// windows are made but shown nowhere, and everything else (memory
// presentation spaces, bitmaps, the control program) works as usual.
// Once joined, a display lost while the program runs ends the process with
// exit code 1 after one line on standard error,
// "<program>: lost the display: DISPLAY is \"...\"".
inline constexpr ULONG WI_NODISPLAY = 0x0001;
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
// The anchor block of hwnd's thread (every window belongs to the thread
// that joined as the window thread), for the calls that take one: that of
// the calling thread when it has joined and hwnd is a window or
// HWND_DESKTOP, else 0.
HAB WinQueryAnchorBlock(HWND hwnd);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);

// A standard frame window with its client. WM_CREATE is sent to the client
// inside this call; if it returns non-zero (refusal) nothing is left and the
// result is 0.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG flClientStyle,
                        HMODULE hmod, ULONG idResources, HWND* phwndClient);
// Sends WM_DESTROY to the client (and the frame) before it returns.
BOOL WinDestroyWindow(HWND hwnd);

// Next message of the calling thread's queue; waits without spinning. When
// the queue is empty a WM_PAINT is made for a window that has an update
// region. FALSE when the message is WM_QUIT. hwndFilter and the range are
// accepted and ignored (0 and 0,0: no filter).
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);
// Queues a message for the window's thread from any thread; never blocks.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Calls the window's procedure directly (window thread only).
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Default processing; WM_CLOSE posts WM_QUIT.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
// Readies hps (the window's own presentation space) for painting: clipped
// to the update region. Returns hps.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint);
// Validates the painted region and lifts the clip.
BOOL WinEndPaint(HPS hps);
// Inverts the pels of the rectangle (left and lower edges inside).
BOOL WinInvertRect(HPS hps, const RECTL* prcl);

// hwndDesktop is HWND_DESKTOP; hwnd 0 releases the capture.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// Related windows: QW_PARENT (a client's frame, a dialog item's dialog) or
// QW_OWNER; 0 if there is none.
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;
HWND WinQueryWindow(HWND hwnd, LONG lCode);

// Enables or disables a command of a menu bar (and its submenus).
inline BOOL WinCheckMenuItem(HWND hwndMenu, USHORT id, BOOL fCheck) {
    return BOOL(WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                           MPFROM2SHORT(MIA_CHECKED, fCheck ? MIA_CHECKED : 0)));
}
inline BOOL WinEnableMenuItem(HWND hwndMenu, USHORT id, BOOL fEnable) {
    return BOOL(WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                           MPFROM2SHORT(MIA_DISABLED, fEnable ? 0 : MIA_DISABLED)));
}

// A timer of the window's thread: WM_TIMER with mp1 = idTimer is posted to
// hwnd every dtTimeout milliseconds until WinStopTimer (or the window goes).
// Starting a running timer again restarts its interval. Returns idTimer, or
// 0 on failure.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// The clipboard, for the window thread: open, empty, put data, close.
// CF_BITMAP data is a bitmap handle (CFI_HANDLE): the bitmap passes to the
// clipboard, which deletes it when it is replaced; the caller must have
// taken it out of its presentation space and does not use it again.
inline constexpr ULONG CF_BITMAP = 2;

inline constexpr ULONG CFI_HANDLE = 0x0200;
BOOL WinOpenClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
// Full screen: the frame covers the whole screen without its title bar and
// border (its menu stays), or goes back to the size and place it had.
BOOL WinSetFrameFullScreen(HWND hwndFrame, BOOL fFullScreen);
// The innermost modal window (dialog, message box or file dialog) the
// calling window thread runs, or 0 when none is open.
HWND WinQueryActiveModal(HAB hab);
BOOL WinQueryFrameFullScreen(HWND hwndFrame);

BOOL WinSetClipbrdData(HAB hab, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo);
// Text on the clipboard (a copy of it), between WinOpenClipbrd and
// WinCloseClipbrd; and the text it holds: the length, at most cb - 1
// characters copied into the buffer, or -1 when it holds no text.
BOOL WinSetClipbrdText(HAB hab, PCSZ pszText);
LONG WinQueryClipbrdText(HAB hab, LONG cb, PSZ pszBuffer);
BOOL WinCloseClipbrd(HAB hab);

// The standard file dialog, modal over its owner (the calling thread keeps
// dispatching meanwhile). szFullFile holds the proposed file on the way in
// (a bare name goes into the user's home folder) and the chosen full path
// on the way out. In a save dialog a name typed without an extension gets
// the proposed name's ("pic" becomes "pic.png" where "korvidax.png" was
// proposed). lReturn is DID_OK or DID_CANCEL. Returns non-zero when the
// dialog could be shown.
// (CCHMAXPATH is the longest path this system's file calls take, its NUL
// included; a longer choice is refused with a message box that says so.)
inline constexpr ULONG CCHMAXPATH = 4096;
inline constexpr ULONG FDS_OPEN_DIALOG = 0x0100;
inline constexpr ULONG FDS_SAVEAS_DIALOG = 0x0200;
struct FILEDLG {
    ULONG cbSize;      // sizeof(FILEDLG)
    ULONG fl;          // FDS_SAVEAS_DIALOG or FDS_OPEN_DIALOG
    ULONG lReturn;     // out: DID_OK or DID_CANCEL
    PCSZ pszTitle;     // the dialog's title; null: the owner's
    CHAR szFullFile[CCHMAXPATH];
};
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild);

// Modal dialog from the template idDlg of module hmod. The calling thread
// keeps dispatching its messages meanwhile; the owner takes no input.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                ULONG idDlg, PVOID pCreateParams);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
// Copies at most cchBufferMax - 1 characters and the NUL; returns the count copied.
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
// FALSE for text that is not a decimal number in range. A failed conversion
// stores 0 into *psResult (so a caller that rejects 0 rejects the text too).
BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, SHORT* psResult, BOOL fSigned);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);

// Modal message box with the icon the style names and an OK button
// (returns MBID_OK), or with MB_YESNO Yes and No buttons (returns MBID_YES
// or MBID_NO; Escape and the host's close request answer No). The text and
// the caption are UTF-8.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                    ULONG idWindow, ULONG flStyle);

// ---------------------------------------------------------------- graphics

inline constexpr LONG OD_MEMORY = 8;
inline constexpr LONG CAPS_COLORS = 14;

inline constexpr ULONG PU_PELS = 0x0008;
inline constexpr ULONG GPIT_MICRO = 0x1000;
inline constexpr ULONG GPIA_ASSOC = 0x4000;

inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr LONG ROP_PATCOPY = 0x00F0;
inline constexpr ULONG BBO_OR = 0;
inline constexpr ULONG BBO_AND = 1;
inline constexpr ULONG BBO_IGNORE = 2;

inline constexpr ULONG LCOL_RESET = 0x0001;
inline constexpr ULONG LCOL_PURECOLOR = 0x0004;
inline constexpr LONG LCOLF_INDRGB = 1;
inline constexpr LONG LCOLF_RGB = 3;

inline constexpr LONG BM_OVERPAINT = 2;
inline constexpr LONG BM_LEAVEALONE = 5;

inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;

// Default colour table indices.
inline constexpr LONG CLR_FALSE = -5;
inline constexpr LONG CLR_TRUE = -4;
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

struct BITMAPINFOHEADER {
    ULONG cbFix;  // 12
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
};

struct RGB {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
};

struct BITMAPINFO {
    ULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
    RGB argbColor[1];
};

struct DEVOPENSTRUC;  // no device data is ever passed

HDC WinOpenWindowDC(HWND hwnd);
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, DEVOPENSTRUC* pdopData,
              HDC hdcComp);
HMF DevCloseDC(HDC hdc);
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, LONG* alArray);

HPS GpiCreatePS(HAB hab, HDC hdc, SIZEL* psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);
BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG lCount, LONG* alArray);
// 0 for a non-positive size or a failed allocation.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER* pbmpNew, ULONG flOptions,
                        const BYTE* pbInitData, const BITMAPINFO* pbmiInfoTable);
// Selects hbm into the memory presentation space (0 deselects); returns the previous one.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
BOOL GpiDeleteBitmap(HBITMAP hbm);

BOOL GpiErase(HPS hps);
// GpiSetColor, GpiSetPel and GpiBitBlt are inline (per-pel paths): the
// render thread calls them once per pel.
inline BOOL GpiSetColor(HPS hps, LONG lColor);
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            const LONG* alTable);
inline LONG GpiSetPel(HPS hps, const POINTL* pptlPoint);
// 2 points, no source, ROP_PATCOPY: fill with the current colour.
// 3 points, ROP_SRCCOPY: copy from the source at the third point.
inline LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints,
                      LONG lRop, ULONG flOptions);
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, POINTL* aptlPoints);
LONG GpiCharStringAt(HPS hps, const POINTL* pptlPoint, LONG lCount, PCH pchString);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);

// A text chunk of a picture file: a keyword (1 to 79 printable Latin-1
// characters) and its text (UTF-8).
struct PNGTEXT {
    PCSZ pszKey;
    PCSZ pszText;
};

// Writes the bitmap to pszFile as a PNG picture: its pels as they stand,
// upright (the top row first, as the picture is seen), in the colours they
// show (24-bit RGB), with the cText text chunks of aText. A name ending in
// .jpg or .jpeg (any case) gets a JPEG picture instead, one ending in .bmp
// a BMP picture, where the host can write them (the texts as far as the
// format keeps them); a name with any other extension is refused. The bitmap may be
// selected in a presentation space that another thread draws on: the pels
// are copied while the calling thread holds the critical section (entered
// here; it nests), so the copy is never torn, and the encoding runs after
// it is left, so the drawing thread is held up only by the copy.
// The picture goes to a new file in pszFile's folder that is renamed to
// pszFile once it is complete, so an existing file is replaced whole or not
// at all. On failure (an unknown bitmap, a folder that cannot be written or
// does not exist, a disk that fills up, a name that is a folder or has an
// extension of no format written here) nothing is
// left under pszFile or beside it, the result is FALSE and pszReason
// receives one line that says why (cut to cbReason bytes with its NUL; a
// null pszReason or cbReason 0 takes nothing). TRUE when the file is written.
BOOL GpiSaveBitmap(HBITMAP hbm, PCSZ pszFile, ULONG cText, const PNGTEXT* aText, PSZ pszReason,
                   ULONG cbReason);
// GpiSaveBitmap for a bitmap that nothing draws on any more (the caller
// states it: no thread draws on it, selects it elsewhere or deletes it
// while the call runs): the same file, encoded from the bitmap's own pels
// with no copy of them, so the save needs no memory the size of the
// picture and no GpiReserveSaveBitmap beforehand. The checks, the reasons
// and the file's making are GpiSaveBitmap's.
BOOL GpiSaveBitmapInPlace(HBITMAP hbm, PCSZ pszFile, ULONG cText, const PNGTEXT* aText, PSZ pszReason,
                          ULONG cbReason);
// What pszFile may name: a new file (its folder there, the name short
// enough for the folder's file system) or a regular file, which is replaced
// by the new one with its permissions kept, even when it is read-only. A
// symbolic link is followed to the file it names, which is written (or
// made) in its own folder; the link stays. Anything else (a folder, a
// device, a FIFO, a socket) is refused with a reason that says what it is
// ("is a character device") and is left untouched. If the process gets
// SIGINT, SIGTERM or SIGHUP while the new file is being written, the file
// is removed and the process ends as the signal's default would.
//
// Whether GpiSaveBitmap could write pszFile now: the checks above, and its
// folder takes a new file (a file is made there and removed at once).
// FALSE with the reason as GpiSaveBitmap gives it otherwise, and with the
// reason SAVE_REASON_READONLY for a read-only file, which GpiSaveBitmap
// would replace: the caller decides (asks, or refuses). For a caller that
// has a long way to go before it has a picture to save.
inline constexpr char SAVE_REASON_READONLY[] = "is read-only";
BOOL GpiQuerySaveBitmap(PCSZ pszFile, PSZ pszReason, ULONG cbReason);
// Sets aside the memory the next GpiSaveBitmap of hbm needs for its copy
// of the pels, so that a save after a long computation cannot fail for the
// want of it. FALSE with the reason when the memory cannot be had. One
// bitmap at a time: a reservation replaces the one before.
BOOL GpiReserveSaveBitmap(HBITMAP hbm, PSZ pszReason, ULONG cbReason);

// ---------------------------------------------------------------- control program

// A RAM semaphore: a 32-bit cell with a stable address; 0 is clear.
using RAMSEM = std::atomic<std::uint32_t>;
using HSEM = RAMSEM*;
static_assert(sizeof(RAMSEM) == 4, "a RAM semaphore is a 32-bit cell");

inline constexpr LONG SEM_INDEFINITE_WAIT = -1;
inline constexpr LONG SEM_IMMEDIATE_RETURN = 0;
inline constexpr USHORT ERROR_SEM_TIMEOUT = 121;

USHORT DosSemSet(HSEM hsem);
// Clears the semaphore and wakes every thread that waits on it.
USHORT DosSemClear(HSEM hsem);
// Returns at once if clear, else blocks (without spinning) until cleared or
// the time-out (ms; SEM_INDEFINITE_WAIT: none) passes. Waiting while the
// calling thread holds the critical section is a deadlock: it aborts with a
// message naming it.
USHORT DosSemWait(HSEM hsem, LONG lTimeOut);

// Process-wide critical section, nesting by count per thread: while one
// thread holds it, every other thread stands still at its next entry.
// Inline (per-pel paths): the render thread enters once per pel.
inline USHORT DosEnterCritSec();
inline USHORT DosExitCritSec();

// Starts a thread running pfn(arg). The caller's stack area is accepted but
// the thread runs on a stack of the layer's own of adequate size. Returns
// the new thread's id, or -1 if no thread was started.
using PFNTHREAD = void (*)(void*);
LONG BeginThread(PFNTHREAD pfn, void* pStack, ULONG cbStack, void* arg);
// Ends the calling thread (never returns).
[[noreturn]] void EndThread();
// Waits until the thread that BeginThread started as tid has ended (its
// function has returned or it has called EndThread, before or during the
// wait) and the host has finished with it, so that nothing of it runs any
// more; returns 0 then. Returns ERROR_INVALID_THREADID at once when tid
// names no thread to wait for: none was started with it, it was waited for
// already, another DosWaitThread waits for it, or it is the caller. Every
// thread started is to be waited for once: one that is not keeps its stack
// until the process ends. Waiting while the caller holds the critical
// section is a deadlock: it aborts with a message naming it.
inline constexpr USHORT ERROR_INVALID_THREADID = 309;
USHORT DosWaitThread(LONG tid);

// The inline definitions of the per-pel calls above. They are the layer's
// internals (its header refuses any other includer); only their names
// (namespace plat) are visible here.
#define KORVIDAX_PLATFORM_PER_PEL
#include "platform/core/per_pel.h"
#undef KORVIDAX_PLATFORM_PER_PEL
