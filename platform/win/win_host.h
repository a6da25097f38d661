// What the window system, the graphics and the dialog manager (win/) ask
// of the host toolkit; realised in platform/qt/ (qt_app.cpp: the
// application and its events, system values, focus, capture, the host
// records of widgets; qt_frames.cpp: frame and client widgets;
// qt_dialogs.cpp: dialog frames and items; qt_boxes.cpp: message boxes and
// the file dialog; qt_text.cpp: the default font; qt_services.cpp: the
// clipboard and the timers). The PNG writer is plain C++ (core/png_encode.h).
// Nothing here names a host type: pels cross as plain pictures
// (core/pel_image.h), areas as rectangles and regions (core/region.h).
#pragma once

#include <optional>
#include <string>

#include "platform/core/pel_image.h"
#include "platform/core/picture_format.h"
#include "platform/core/region.h"
#include "platform/platform.h"

#include <string>

namespace plat {

struct Window;
struct ClientWindow;
struct Dialog;
struct DialogItem;
struct MessageBoxWindow;
struct FileDialogWindow;
struct HostWindow;

// Joins the calling thread to the host: creates the application object if
// none exists yet (with fNoDisplay, one that shows its windows nowhere).
// Gui if the calling thread is (now) the host's GUI thread; any other
// thread is left alone (it creates nothing of the host's). NoDisplay when
// the application object cannot be made because the display cannot be
// opened.
enum class Join { Gui, NotGui, NoDisplay };
Join HostJoin(bool fNoDisplay);

// Whether the display the host would open answers (qt_display.cpp).
bool HostDisplayReachable();
// Installs the filter of the host's messages: from now on a lost display
// ends the process with exit code 1 after one line on standard error,
// "<program>: lost the display: DISPLAY is ...", and the host's notes on
// its own folders are dropped.
void HostWatchMessages();
// The GUI thread leaves: the application object is deleted if HostJoin
// made it.
void HostLeave();
// Wakes the GUI thread if it sleeps in HostWaitEvents (or makes its next
// HostWaitEvents return at once). Any thread; never blocks for long.
void HostWake();
// GUI thread: handles the host's pending events, sleeping until at least
// one arrives (or HostWake is called).
void HostWaitEvents();
// GUI thread: handles the host's pending events without sleeping.
void HostPollEvents();

// ---------------------------------------------------------------- frames and clients
// Window thread. Each takes the window's record, whose widget the host
// sets and uses.

// The host widget of a frame window with the frame controls of fcf
// (FCF_*), titled pszTitle (may be null).
void HostMakeFrame(Window* frame, ULONG fcf, PCSZ pszTitle);
// The retained surface and the widget of a frame's client.
void HostMakeClient(ClientWindow* client, Window* frame);
// The frame's menu bar from a template: a choice posts WM_COMMAND to
// hwndTarget.
void HostSetFrameMenu(Window* frame, const MENUTEMPLATE* menu, HWND hwndTarget);
// The frame's icon from icon resource id of module hmod (none: no icon).
void HostSetFrameIcon(Window* frame, HMODULE hmod, ULONG id);
// Enables or disables the command id of the frame's menu bar (in its
// submenus too if fSubmenus); false if the bar has no such command.
bool HostEnableMenuItem(Window* frame, USHORT id, bool fSubmenus, bool fEnable);
bool HostCheckMenuItem(Window* frame, USHORT id, bool fSubmenus, bool fCheck);
// Sizes the frame (with fShellPosition: to fill the screen's available
// area less the title bar, at its top-left corner; else to two thirds of
// it where the host puts it), shows and activates it if fShow, and gives
// the client (may be null) the keyboard.
void HostShowFrame(Window* frame, Window* client, bool fShow, bool fShellPosition);
// Hides and deletes a window's widget (the client's stops showing its
// surface first).
void HostDestroyWidget(Window* w);
// Deletes a client's surface (its widget, if any, stops showing it first).
void HostDeleteSurface(ClientWindow* client);
// Resizes a client's surface to cx x cy device pixels, keeping its pels at
// the same lower-left coordinates. The caller holds WindowLock().
void HostResizeSurface(ClientWindow* client, LONG cx, LONG cy);

// Window thread. Whether w has a host widget that still exists.
bool HostHasWidget(const Window* w);
// Deletes the host record of a window's widget (not the widget).
void HostReleaseWindow(HostWindow* host);
// Asks the host to repaint a window it paints itself (a dialog or an item).
void HostRepaint(Window* w);
// Hides w's widget.
void HostHide(Window* w);
// Raises w's top-level widget above the others and activates it.
void HostBringToFront(Window* w);
// Whether the host's application object exists.
bool HostReady();

// ---------------------------------------------------------------- input and system values
// Window thread.

// The pointer goes to w's widget (null: released).
void HostSetCapture(Window* w);
void HostEnable(Window* w, bool fEnable);
// The keyboard focus goes to w's widget (null: nowhere).
void HostSetFocus(Window* w);
// The window whose widget has the focus or holds the widget that has it, or 0.
HWND HostFocusWindow();
// A system value (SV_*) in pels, or 0 for one the host does not know.
LONG HostSysValue(LONG iSysValue);
// Bits per pel of the primary screen, or 0 without a screen.
LONG HostScreenDepth();

// ---------------------------------------------------------------- text
// Any thread. The default font: the desktop's fixed-pitch font sized in
// device pixels (one pel is one device pixel, also on a screen with a
// device pixel ratio above 1), fully hinted, so that every cell is a whole
// number of pels wide and the advance of a text is its length times the
// cell. Characters are single bytes, taken as Latin-1.

struct HostFontMetrics {
    int ascent = 0, descent = 0;  // pels above and below the baseline
};
HostFontMetrics HostTextMetrics();
// The advance of cch characters at pch.
int HostTextWidth(const char* pch, int cch);

struct HostText {
    const char* pch = nullptr;
    int cch = 0;
    int x = 0, baseline = 0;      // where the text starts (image coordinates)
    gfx::Pixel color = 0;
    bool fillCells = false;       // fill cells with background first
    PelRect cells;
    gfx::Pixel background = 0;
};
// Draws text on pels, a picture whose first pel is the point (left, top) of
// the image the text's coordinates are in; only inside clip (image
// coordinates) if given.
void HostDrawText(const PelArea& pels, int left, int top, const Region* clip, const HostText& text);

// ---------------------------------------------------------------- dialogs
// Window thread. The owner of a modal window is a window of the program
// (or 0): the host puts the modal window over the owner's top-level
// widget and gives it that widget's title where it has none of its own.

// The frame widget of dialog dlg from its template's frame item (ft),
// placed at the template's position relative to the owner's lower-left
// corner (y up), kept on the owner's screen.
void HostMakeDialog(Dialog* dlg, const DLGTITEM& ft);
// Whether items of window class windowClass (WC_*) are realised.
bool HostRealisesItem(ULONG windowClass);
// The widget of item it (in the table, its index and group set) from
// template item t inside dialog dlg's frame; sets it->text to the text the
// item keeps itself (none for an entry field or an icon). A click on a push
// button sends WM_COMMAND to the dialog, one on a radio button WM_CONTROL
// BN_CLICKED, a change of an entry field's text WM_CONTROL EN_CHANGE; the
// default push button becomes dlg->defaultButton.
void HostMakeItem(Dialog* dlg, DialogItem* it, const DLGTITEM& t);
// Whether the item's widget is enabled, shown in its dialog and takes the
// keyboard, and whether it is a checked button.
bool HostCanTakeFocus(const DialogItem* it);
bool HostItemChecked(const DialogItem* it);
// The text of an entry field, as typed (false: the item shows the record's text).
bool HostItemText(const DialogItem* it, std::string* text);
// Shows text in the item (an entry field cuts it to its limit).
void HostSetItemText(DialogItem* it, const std::string& text);
// A radio button's check: sets it, returning the state before in *was;
// false for an item that is no radio button.
bool HostSetItemCheck(DialogItem* it, bool check, bool* was);
// Selects characters first to last (exclusive, cut to the text) of an
// entry field; false for any other item.
bool HostSetItemSelection(DialogItem* it, int first, int last);
// Limits an entry field's text to cch characters; false for any other item.
bool HostSetItemLimit(DialogItem* it, int cch);
// Shows a copy of image (null: nothing) in an SS_BITMAP static, scaled to
// the item; false for any other item.
bool HostSetItemPicture(DialogItem* it, const PelImage* image);
// Clicks a push button that is enabled, as the user would; false if it is
// not one or disabled.
bool HostClickButton(DialogItem* it);
// Gives the keyboard back to the owner after a modal window has closed.
void HostReactivateOwner(HWND hwndOwner);

// A message box over its owner: the owner's title (else the caption) as
// the host title, the caption above the text (no title: the text alone),
// an OK button and the icon of flStyle (MB_ICON*). Its ending (the button,
// Enter, Escape, the host's close request) sets state->result to MBID_OK
// and state->done.
struct ModalState;
void HostMakeMessageBox(MessageBoxWindow* box, PCSZ pszText, PCSZ pszCaption, ModalState* state);
// The host's own file dialog (not the desktop's), over its owner: save or
// open, starting at file (a bare name: in the home folder), titled title
// (null: the owner's title). Its ending sets state->result (DID_OK or
// DID_CANCEL) and state->done.
void HostMakeFileDialog(FileDialogWindow* dialog, bool save, const char* file, PCSZ pszTitle, ModalState* state);
// The file chosen in a file dialog, in the local 8-bit encoding ("": none,
// or the dialog is gone).
std::string HostChosenFile(const FileDialogWindow* dialog);
// The deletion of w's widget (its owner taking it along) sets state->done.
void HostEndOnDeletion(Window* w, ModalState* state);
// Shows a modal window's widget modal to the whole application and
// activates it.
void HostShowModal(Window* w);

// ---------------------------------------------------------------- clipboard
// Window thread.

// Whether the host has a clipboard at all.
bool HostHasClipboard();
void HostClearClipboard();
// Puts a copy of pels on the clipboard as an image.
void HostSetClipboardImage(const PelArea& pels);
void HostSetClipboardText(const std::string& text);
// The clipboard's text, or nullopt when it holds none.
std::optional<std::string> HostClipboardText();
// A frame's full-screen state.
void HostSetFullScreen(Window* frame, bool fFullScreen);
bool HostIsFullScreen(Window* frame);

// ---------------------------------------------------------------- pictures
// Any thread. Encodes pels in one of the formats a picture may be saved in
// besides PNG (JPEG, BMP; PNG has a writer of its own, core/png_encode.h,
// and comes here only for the process benchmark's comparison)
// into the open file descriptor fd, where the host has a writer for them (reason otherwise); the texts go
// where the format keeps them, if it does.
bool HostWritePicture(const PelArea& pels, PictureFormat format, int fd, ULONG cText, const PNGTEXT* aText,
                      int* writeError, std::string* reason);

// ---------------------------------------------------------------- timers
// Window thread. A host timer calls fire(hwnd, id) on the window thread at
// every interval once started.
struct HostTimer;
using TimerFire = void (*)(HWND hwnd, ULONG id);
HostTimer* HostMakeTimer(TimerFire fire, HWND hwnd, ULONG id);
// (Re)starts the timer with an interval of ms milliseconds.
void HostStartTimer(HostTimer* timer, ULONG ms);
// Stops the timer and deletes it once its call, if one runs, has returned.
void HostDeleteTimer(HostTimer* timer);

}  // namespace plat
