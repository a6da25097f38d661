// Test-only hooks into the platform layer. Nothing outside tests/ and
// bench/ includes this header. Every function runs on the window (GUI)
// thread unless it says otherwise.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ptest {

// ---- what the host reports

// DevQueryCaps(CAPS_COLORS) reports n from now on; a negative n restores
// the display's own value.
void SetDisplayColors(LONG n);
// The next GpiCreateBitmap returns 0.
void FailNextBitmap();
// The next BeginThread returns -1.
void FailNextThreadStart();
// The threads other than the render thread (the one BeginThread started
// first) that are inside DosEnterCritSec, waiting for another thread to
// leave the section; any thread. Lets a test that holds the section, or
// stops the render thread inside a hold, see another thread arrive.
int CritSecWaiters();
// The threads BeginThread started that nobody has waited for yet
// (DosWaitThread), running or ended; any thread.
int ThreadsNotWaitedFor();

// ---- reading pels (0x00RRGGBB; lower-left origin, as the presentation spaces)

// A pel of the window's surface (the client's retained image); any thread.
// 0xFFFFFFFF outside the surface or for a window without one.
ULONG WindowPel(HWND hwnd, LONG x, LONG y);
// A pel of the window as the host shows it on the screen (its client area
// rendered by the host, device pixels, lower-left origin); window thread.
// 0xFFFFFFFF outside the client.
ULONG ShownPel(HWND hwnd, LONG x, LONG y);
// A pel of a bitmap; any thread.
ULONG BitmapPel(HBITMAP hbm, LONG x, LONG y);
// The size of the window's surface in device pixels.
SIZEL WindowSurfaceSize(HWND hwnd);
// The memory the window's surface holds for its pels, in bytes.
std::size_t WindowSurfaceBytes(HWND hwnd);

// ---- the event loop

// Runs the calling thread's message pump (dispatching queued messages and
// making WM_PAINT, exactly as WinGetMsg + WinDispatchMsg would) until cond()
// holds or timeoutMs passes; returns cond(). A WM_QUIT met on the way is
// kept for the next WinGetMsg.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs);
// Runs fn on the window thread from inside whatever loop is running
// (WinGetMsg, a modal dialog or message box, PumpUntil) after delayMs. Any
// thread may call it. This is how a test acts while a modal loop runs.
// Before the first WinInitialize there is no host loop and fn is dropped.
void Later(std::function<void()> fn, int delayMs = 0);

// ---- modal windows

// The innermost open dialog or message box, or 0.
HWND ActiveModal();
// Whether hwnd is a message box, and its texts and style.
struct MessageBoxInfo {
    std::string text;
    std::string caption;
    ULONG style = 0;
    HWND owner = 0;
};
bool QueryMessageBox(HWND hwnd, MessageBoxInfo* info);
// A message box's width against its host title: the box's width, the
// advance of the title in the host's font and the height of a title bar
// of the host's style (logical pixels).
bool MessageBoxTitleRoom(HWND hwnd, int* pcxBox, int* pcxTitle, int* pcyTitleBar);
// Clicks the message box's OK button with real mouse events.
void CloseMessageBox(HWND hwnd);
// Answers the host's own question box that is open (one a host dialog asks
// by itself, such as its file dialog's "already exists. Replace?") with a
// click on Yes or No; false when there is none.
bool AnswerHostQuestion(bool fYes);
// Clicks a Yes/No message box's Yes or No button with real mouse events.
void AnswerMessageBox(HWND hwnd, bool fYes);
// The text a message box shows (its informative text when it has a title
// of its own), as the host holds it, in UTF-8.
std::string ShownMessageBoxText(HWND hwnd);

// ---- input through real host events (mouse press/release/double-click,
// key press/release); positions in the window's pels, lower-left origin.

// AltF4: the key with Alt held, which reaches the program where no window
// manager takes it.
enum class Key { Enter, Escape, Tab, BackTab, Up, Down, Left, Right, Space, Backspace, Home, End, Delete, A, X, AltF4 };
// Clicks a dialog item (button, radio button, entry field) with the mouse.
void ClickItem(HWND hwndDlg, ULONG idItem);
// Sends a key press and release to the window that has the focus.
void PressKey(Key key);
// Types text, one key press and release per character, into the focus window.
void TypeText(const std::string& text);
// Replaces an entry field's text as a user would: focus it, select all, type.
void ReplaceItemText(HWND hwndDlg, ULONG idItem, const std::string& text);

enum class Mouse { Move, Press, Release, DoubleClick };
// A button-1 (or, for Move, no-button) event at (x, y) of the window's client.
void MouseAt(HWND hwnd, Mouse what, LONG x, LONG y);

// The frame window of a client, and whether the layer shows a window for it.
HWND FrameOf(HWND hwndClient);
bool IsShown(HWND hwnd);
// Asks the host to close the frame window, as its close button would. It
// reaches the window system also while a modal window is open, as the
// platform makes the X server's request do (the host alone would drop it).
void RequestClose(HWND hwndFrame);
// Resizes the client area (device pixels), as the user dragging the border would.
void ResizeClient(HWND hwndClient, LONG cx, LONG cy);
// Moves the frame's top-left corner to (x, y) of the host's desktop (its
// logical pixels, y down), as the user dragging the title bar would.
void MoveFrame(HWND hwndFrame, LONG x, LONG y);

// The frame's menu as the host shows it: items joined by "|", a submenu's
// items in brackets after its text, "-" for a separator, "*" before a
// disabled item, a tab and the key after a command's text that has one,
// "=id" after a command; e.g. "&File[&Open\tCtrl+O=10|-|*E&xit=11]".
std::string MenuLayout(HWND hwndFrame);
// Types keys into the frame window as on the keyboard, one press and
// release per letter; with alt the first letter is typed with Alt held
// (a menu mnemonic).
void TypeToFrame(HWND hwndFrame, const std::string& keys, bool alt);
// The frame's menu-bar item that holds the keyboard, as the host shows it
// ("&File"): its menu is open, or the bar has the keys with the item
// highlighted. Empty while the keys go to the frame's windows.
std::string OpenMenu(HWND hwndFrame);
// A pel of the frame's icon as the host shows it (0xAARRGGBB, lower-left
// origin), or 0 outside it or for a frame without an icon.
ULONG IconPel(HWND hwndFrame, LONG x, LONG y);

// Sends a key combination ("Ctrl+S", "Alt+Left", "Home", "+") to the
// frame window as the keyboard would, through the host's shortcut handling.
void PressKeysToFrame(HWND hwndFrame, const std::string& combo);
// Turns the mouse wheel over the client at pel (x, y) by notches (positive
// away from the user), one host wheel event per notch.
void WheelAt(HWND hwndClient, LONG x, LONG y, int notches);
// The rectangle of a frame (or a dialog, a message box) on the host's
// desktop with the decorations the host adds around it (logical pixels,
// y down: top-left, bottom-right).
RECTL FrameRect(HWND hwndFrame);
// The same without the decorations: the area the window's own widget has.
RECTL InnerRect(HWND hwnd);
// A length in a dialog's units (x across, y up) in the host's logical
// pixels, with the units of the dialog's font; 0 x 0 for no dialog.
SIZEL DialogUnitsInPixels(HWND hwndDlg, LONG cx, LONG cy);
// Whether the window is the host's active window (takes the keyboard).
bool IsActive(HWND hwnd);
// Makes the frame the host's active window, as a click on its title bar
// would with a window manager. The offscreen host passes the activation to
// a menu as it opens and does not give it back when the menu closes.
void ActivateFrame(HWND hwndFrame);
// The host title of a frame, dialog, message box or file dialog.
std::string HostTitle(HWND hwnd);

// Whether hwnd is an open file dialog; its folder and proposed file name.
struct FileDialogInfo {
    std::string folder;
    std::string fileName;
    std::string title;
};
bool QueryFileDialog(HWND hwnd, FileDialogInfo* info);
// Types path into the file dialog's name field and presses Enter.
void AnswerFileDialog(HWND hwnd, const std::string& path);

// The image on the host's clipboard: its size and pels (0x00RRGGBB, rows
// from the bottom). False if the clipboard holds no image.
bool ClipboardImage(LONG* pcx, LONG* pcy, std::vector<ULONG>* pels);

// An entry field's text against the room it has: the advance of the
// field's text in its font and the width inside its frame and margins
// (host pixels).
bool ItemTextRoom(HWND hwndDlg, ULONG idItem, int* pcxText, int* pcxRoom);

// The selected part of an entry field's text.
std::string ItemSelectedText(HWND hwndDlg, ULONG idItem);

// A pel of the picture an SS_BITMAP static shows, as handed to it (before
// the scaling to the item; lower-left origin). 0xFFFFFFFF outside it or
// when it shows none.
ULONG ItemPicturePel(HWND hwndDlg, ULONG idItem, LONG x, LONG y);

// Number of live handles of each kind (for leak checks).
struct HandleCounts {
    int windows = 0, presentationSpaces = 0, deviceContexts = 0, bitmaps = 0;
};
HandleCounts LiveHandles();

}  // namespace ptest
