// The host widgets that realise a standard frame window and its client:
// the frame (a top-level widget with the menu bar and the icon), the client
// (shows its retained surface, turns host input into queued messages) and
// the client's surface; and the host record of a window's widget.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/char_msg.h"
#include "platform/platform.h"
#include "platform/win/gfx_surface.h"

class QKeyEvent;
class QPainter;
class QVBoxLayout;
class QWheelEvent;

namespace plat {

struct Window;

// The host's record of a window's widget: the widget may be deleted by
// the host before the record goes (a dialog's frame takes its items
// along), and then reads as null.
struct HostWindow {
    QPointer<QWidget> widget;
};

// Starts reading fontconfig's configuration (its files and caches: some
// milliseconds) on a thread of its own, so that it is read while the host
// connects to the X server (qt_display.cpp); the host's first text waits
// for it (qt_text.cpp). Once per process; any thread.
void StartReadingFontConfiguration();

// GUI thread: makes the application object that a join without a display
// put off, if it has not been made yet (qt_app.cpp). Every host call that
// may come before any widget exists calls it first.
void EnsureApplication();

// The widget realising w, or nullptr (none made, or deleted).
QWidget* WidgetOf(const Window* w);
// Makes widget the one realising w.
void SetWidget(Window* w, QWidget* widget);

// The top-level widget of a window that a modal window opened over it
// should belong to, or nullptr; and the title of the main window under
// it, which the modal window takes where it has none of its own, so that
// a window manager's task list names the program's message boxes too.
QWidget* OwnerWidget(HWND hwndOwner);
QString OwnerTitle(HWND hwndOwner);

// A client's retained pels. Touched() from any thread asks the client
// widget for a repaint of the area, coalescing requests so that at most
// one is queued at a time, and none while the widget paces its repaints.
struct ClientSurface : TiledSurface {
    void Touched(const PelRect& rect) override;

    // The widget to repaint (GUI thread; nullptr detaches).
    void Attach(QWidget* widget);
    // The queued request has arrived: the next Touched queues anew. True if
    // the window thread itself touched the surface (to be shown at once).
    bool TakeTouchEvent();
    // The widget holds the request back until its next frame: touches from
    // other threads queue nothing until TakeTouched.
    void Pace();
    // The area touched since the last call; ends the pacing.
    QRect TakeTouched();
    // Resizes the pels to cx x cy device pixels, keeping them at the same
    // lower-left coordinates and making new area white. Takes lock.
    void Resize(int cx, int cy);

    static QEvent::Type TouchEvent();

private:
    std::mutex touchMutex_;  // guards the members below
    QWidget* target_ = nullptr;
    std::thread::id guiThread_;  // the thread the widget lives in
    QRect touched_;
    bool queued_ = false;  // a request is in the host's queue
    bool paced_ = false;   // the widget's frame timer holds the request
    bool urgent_ = false;  // the window thread touched since the last repaint
};

class FrameWidget : public QWidget {
    Q_OBJECT

public:
    FrameWidget(HWND hwnd, ULONG flCreateFlags);

    void SetClient(QWidget* client, HWND hwndClient);
    void SetMenu(QMenuBar* menuBar);
    QMenuBar* Menu() const { return menuBar_; }
    HWND Handle() const { return hwnd_; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // F10: the first menu opens, as with its Alt+letter.
    void OpenFirstMenu();
    // The menu bar holds the keyboard with none of its menus open (a menu
    // closed with Escape leaves it so): the keys go back to the client.
    void EndIdleMenuBar();

    HWND hwnd_;
    HWND hwndClient_ = 0;
    QPointer<QWidget> client_;
    QVBoxLayout* layout_;
    QMenuBar* menuBar_ = nullptr;
};

class ClientWidget : public QWidget {
    Q_OBJECT

public:
    ClientWidget(HWND hwnd, ClientSurface* surface);
    ~ClientWidget() override;

    // Stops showing the surface (it is about to be deleted).
    void DetachSurface();

    // The client's size in device pixels.
    QSize DeviceSize() const;
    // A position of this widget (logical) in client pels, lower-left origin.
    POINTL PelAt(const QPointF& position) const;
    // The inverse: the logical position of the centre of pel (x, y).
    QPointF PositionOf(LONG x, LONG y) const;
    // Paints what has come onto a screen since it was last left out.
    void PaintNewlyShown();
    // A modal window now takes the pointer: button 1, if it is held since
    // a press in the client, is released there (the host delivers its real
    // release to the modal window), so that every press has its release.
    void ReleaseHeldButton();
    // Posts WM_MOUSEWHEEL for a wheel event whose pointer is at position
    // (logical, of this widget); false for an event that turns nothing.
    bool PostWheel(const QPointF& position, const QWheelEvent* event);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Posts a pointer message at the event's pel; the pel's packed position.
    MPARAM PostMouse(ULONG msg, const QMouseEvent* event);
    void PostKey(QKeyEvent* event, bool up);
    // Asks the host to repaint what drawing threads have touched.
    void ShowTouched();
    // The part of the widget that lies on a screen (logical pixels).
    QRegion OnScreen() const;
    // Paints the logical rectangle r from the surface.
    void PaintPart(QPainter& painter, const QRect& r);

    HWND hwnd_;
    ClientSurface* surface_;
    // Repaints follow the screen's frame rate while drawing streams in: a
    // touch request within a frame of the last repaint waits for this
    // timer, and the drawing threads' further touches gather meanwhile.
    QTimer frameTimer_;
    QElapsedTimer sinceShown_;
    // A piece of the surface (64 KB, or one row if that is more), copied
    // out under the surface's lock so that the host's painter works
    // without holding it.
    std::vector<gfx::Pixel> snapshot_;
    // What the host asked to be painted but lay off every screen.
    QRegion unpainted_;
    // Button 1 is held since a press in the client, last seen at this
    // position (a pointer message's mp1).
    bool button1Held_ = false;
    MPARAM mpLastPointer_ = MPVOID;
};

// Takes the X server's close requests for frames that a modal window
// blocks, which the host would drop, to the window system (on an X
// display; installed on the application object once it is made).
void WatchFrameCloses();

// The WM_CHAR parameters of a key event, as every client gets them.
CharMsg KeyCharMsg(const QKeyEvent* event, bool up);

// The frame window over which a widget (a message box, a dialog) was
// opened, or 0.
HWND FrameUnder(const QWidget* widget);

// The menu bar of a menu template; a choice posts WM_COMMAND to hwndTarget.
QMenuBar* BuildMenuBar(const MENUTEMPLATE* menu, HWND hwndTarget);

// The frame's geometry (without the window manager's title bar) when the
// host positions it: the screen's available area less the title bar, at
// the area's top-left corner (logical pixels). Its client is then as large
// as a maximised window's.
QRect DefaultFrameGeometry();

// The icon resource id of module hmod as a host picture, or a null one.
QPixmap IconPixmap(HMODULE hmod, ULONG id);

// The KC_ flags of the host's modifier keys.
USHORT ShiftFlags(Qt::KeyboardModifiers mods);

}  // namespace plat
