// Test hooks of the window system. Input goes through the host's own
// window-system entry points (the ones its platform plugins feed), so
// double-click detection, pointer grabs, shortcuts and focus routing are
// the host's real ones.
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "platform/win/gfx_internal.h"
#include "platform/testing/testing.h"
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"
#include "platform/qt/qt_widgets.h"
#include "platform/win/win_records.h"

// The host's window-system entry points for input (exported by QtGui).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k,
                                    Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

using namespace plat;

namespace {

// Null both for a handle without a client record and for a client whose widget is of another type,
// so callers need a single check.
ClientWidget* ClientWidgetOf(HWND hwnd) {
    ClientWindow* c = FindClient(hwnd);
    return c ? qobject_cast<ClientWidget*>(WidgetOf(c)) : nullptr;
}

FrameWidget* FrameWidgetOf(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w ? qobject_cast<FrameWidget*>(WidgetOf(w)) : nullptr;
}

// Handles host events for up to ms milliseconds or until done() holds.
template <class Done>
void HostEventsUntil(Done done, int ms) {
    // The deadline is tested between waits, so one long event handler can overrun it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QTimer tick;  // wakes the wait now and then, so the deadline is seen
    tick.start(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) HostWaitEvents();
}

// Appends one menu level to out, items joined by a bar. A disabled, checked item "Grid" with data
// 12 gives "*[x]Grid=12"; a separator gives "-"; a submenu's items stand in brackets in place of
// the number.
void DescribeMenu(const QList<QAction*>& actions, std::string* out) {
    bool first = true;
    for (QAction* a : actions) {
        if (!first) *out += "|";
        first = false;
        if (a->isSeparator()) {
            *out += "-";
            continue;
        }
        if (!a->isEnabled()) *out += "*";
        if (a->isCheckable()) *out += a->isChecked() ? "[x]" : "[ ]";
        *out += a->text().toStdString();
        // The portable form keeps the result the same on platforms that display shortcuts
        // differently.
        if (!a->shortcut().isEmpty())
            *out += "\t" + a->shortcut().toString(QKeySequence::PortableText).toStdString();
        if (QMenu* sub = a->menu()) {
            *out += "[";
            DescribeMenu(sub->actions(), out);
            *out += "]";
        } else {
            *out += "=" + std::to_string(a->data().toUInt());
        }
    }
}

}  // namespace

namespace ptest {

// Reads the surface in memory, whether or not it has been shown yet; ShownPel takes the same
// coordinates for what the host holds. The failure value cannot be mistaken for a pel, since pels
// are masked to 24 bits.
ULONG WindowPel(HWND hwnd, LONG x, LONG y) {
    std::lock_guard<std::mutex> g(WindowLock());
    ClientWindow* c = FindClient(hwnd);
    if (!c || !c->surface) return 0xFFFFFFFF;
    // Taken inside the window lock, as in the two surface queries below; taking the two in
    // opposite orders could deadlock.
    std::lock_guard<SurfaceLock> gs(c->surface->lock);
    const TiledPels& pels = c->surface->pels;
    if (x < 0 || y < 0 || x >= pels.Width() || y >= pels.Height()) return 0xFFFFFFFF;
    // y counts up from the bottom while rows count down from the top: with a height of 100, y = 0
    // reads row 99.
    return ULONG(pels.At(x, pels.Height() - 1 - y)) & 0xFFFFFF;
}

ULONG ShownPel(HWND hwnd, LONG x, LONG y) {
    ClientWidget* client = ClientWidgetOf(hwnd);
    if (!client) return 0xFFFFFFFF;
    QSize size = client->DeviceSize();
    if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) return 0xFFFFFFFF;
    // What the host holds for the top-level window (for the offscreen host
    // its backing store, i.e. what was last flushed), in device pixels.
    QWidget* top = client->window();
    QScreen* screen = top->screen();
    if (!screen) return 0xFFFFFFFF;
    QImage shown = screen->grabWindow(top->winId()).toImage();
    qreal d = client->devicePixelRatio();
    // mapTo works in logical pixels but the grabbed image is in device pixels: an offset of 20 at
    // a ratio of 2 becomes 40.
    QPoint origin = client->mapTo(top, QPoint(0, 0)) * d;
    int col = origin.x() + x, row = origin.y() + (size.height() - 1 - y);
    // The grab can be smaller than the client's own size suggests; a failed, null image has width
    // 0 and ends here too.
    if (col >= shown.width() || row >= shown.height()) return 0xFFFFFFFF;
    return ULONG(shown.pixel(col, row)) & 0xFFFFFF;
}

SIZEL WindowSurfaceSize(HWND hwnd) {
    std::lock_guard<std::mutex> g(WindowLock());
    ClientWindow* c = FindClient(hwnd);
    if (!c || !c->surface) return SIZEL{0, 0};
    std::lock_guard<SurfaceLock> gs(c->surface->lock);
    return SIZEL{c->surface->pels.Width(), c->surface->pels.Height()};
}

std::size_t WindowSurfaceBytes(HWND hwnd) {
    std::lock_guard<std::mutex> g(WindowLock());
    ClientWindow* c = FindClient(hwnd);
    if (!c || !c->surface) return 0;
    std::lock_guard<SurfaceLock> gs(c->surface->lock);
    return c->surface->pels.Bytes();
}

// Dispatches messages until cond holds and tells whether it did. Off the window thread it
// dispatches nothing and asks cond once. cond is asked again after each message, so it should be
// cheap and free of side effects.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
    if (!IsGuiThread()) return cond();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QTimer tick;  // cond may turn true without a message: look again now and then
    tick.start(10);
    bool quitSeen = false;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return cond();
        QMSG qmsg;
        // After a WM_QUIT the queue is left alone: the quit stays first.
        if (!quitSeen && NextMessage(&qmsg, false)) {
            if (qmsg.msg == WM_QUIT) {
                // The quit goes back for the caller's own loop. Without quitSeen this loop would
                // fetch and repost the same message until the deadline.
                RepostQuit(qmsg);
                quitSeen = true;
            } else {
                WinDispatchMsg(0, &qmsg);
            }
            // Goes on without waiting while messages remain.
            continue;
        }
        HostWaitEvents();
    }
    return true;
}

// fn never runs inside this call, even with no delay; it is queued to the application object's
// thread. The delay counts from when the queued call runs there. Without an application fn is
// dropped.
void Later(std::function<void()> fn, int delayMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [app, fn = std::move(fn), delayMs]() mutable {
            if (delayMs <= 0)
                fn();
            else
                QTimer::singleShot(delayMs, app, std::move(fn));
        },
        Qt::QueuedConnection);
}

void MouseAt(HWND hwnd, Mouse what, LONG x, LONG y) {
    ClientWidget* client = ClientWidgetOf(hwnd);
    if (!client) return;
    QWidget* top = client->window();
    QWindow* window = top->windowHandle();
    if (!window) return;
    // The event needs the point twice: relative to the top-level window that receives it, and on
    // the desktop.
    QPointF local = client->mapTo(top, client->PositionOf(x, y));
    QPointF global = top->mapToGlobal(local);

    // Kept between calls and shared by all windows: a Press without a Release leaves later moves
    // looking like drags.
    static Qt::MouseButtons buttons;
    // An artificial clock, so the speed of the test run does not matter. With a double-click
    // interval of 400, a first Press comes at 1401, Release at 1402 and DoubleClick at 1403, well
    // within the interval.
    static int timestamp = 1000;
    int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::LeftButton;
    switch (what) {
    case Mouse::Move:
        timestamp += 1;
        button = Qt::NoButton;
        break;
    case Mouse::Press:  // long after any earlier press: never a double-click
        timestamp += interval + 1;
        buttons |= Qt::LeftButton;
        type = QEvent::MouseButtonPress;
        break;
    case Mouse::DoubleClick:  // the second press, soon after a press and release here
        // Sent as a plain press; the host itself turns it into a double-click, which also requires
        // a point close to the first press.
        timestamp += 1;
        buttons |= Qt::LeftButton;
        type = QEvent::MouseButtonPress;
        break;
    case Mouse::Release:
        timestamp += 1;
        // The state passed on is the one after the event, so a release no longer includes its
        // button.
        buttons &= ~Qt::LeftButton;
        type = QEvent::MouseButtonRelease;
        break;
    }
    qt_handleMouseEvent(window, local, global, buttons, button, type, Qt::NoModifier, timestamp);
}

// Gives 0 for an unknown handle and for a window that is not a client.
HWND FrameOf(HWND hwndClient) {
    Window* w = FindWindow(hwndClient);
    return w && w->kind == WindowKind::Client ? w->parent : 0;
}

// True also for a window covered by others; false if a parent is hidden.
bool IsShown(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && WidgetOf(w) && WidgetOf(w)->isVisible();
}

// Only asks: the close handler may refuse, and the window may still exist on return.
void RequestClose(HWND hwndFrame) {
    Window* w = FindWindow(hwndFrame);
    if (!w || !WidgetOf(w)) return;
    if (QWindow* window = WidgetOf(w)->windowHandle())
        window->close();  // as the host's close button does
    else
        WidgetOf(w)->close();
}

void ResizeClient(HWND hwndClient, LONG cx, LONG cy) {
    ClientWidget* client = ClientWidgetOf(hwndClient);
    if (!client) return;
    QWidget* top = client->window();
    qreal ratio = client->devicePixelRatio();
    // cx and cy are device pixels, the host's sizes logical ones: 300 at a ratio of 1.5 asks for
    // 200.
    QSize want(qRound(cx / ratio), qRound(cy / ratio));
    // Whatever surrounds the client keeps its size: a 220 by 260 window around a 200 by 200 client
    // becomes 320 by 310 for a 300 by 250 client.
    top->resize(top->size() - client->size() + want);
    // Gives up silently after two seconds, so a caller that depends on the size must check it.
    HostEventsUntil([&] { return client->size() == want; }, 2000);
}

// x and y are the host's own: logical pixels, measured from the top left, unlike the client
// coordinates above.
void MoveFrame(HWND hwndFrame, LONG x, LONG y) {
    FrameWidget* frame = FrameWidgetOf(hwndFrame);
    if (!frame) return;
    frame->move(x, y);
    HostEventsUntil([&] { return frame->pos() == QPoint(x, y); }, 2000);
    // pos() may already match right after move(), in which case the wait above handled no events
    // at all.
    HostPollEvents();
}

HandleCounts LiveHandles() {
    GfxCounts g = GfxLiveHandles();
    // Filled by position, so the order must follow the fields of HandleCounts.
    return HandleCounts{LiveWindows(), g.presentationSpaces, g.deviceContexts, g.bitmaps};
}

std::string MenuLayout(HWND hwndFrame) {
    FrameWidget* frame = FrameWidgetOf(hwndFrame);
    // A menu bar without items gives the same empty string as no menu.
    if (!frame || !frame->Menu()) return std::string();
    std::string out;
    DescribeMenu(frame->Menu()->actions(), &out);
    return out;
}

// Alt goes with the first character alone: "fo" with alt sends Alt+F, then a plain O.
void TypeToFrame(HWND hwndFrame, const std::string& keys, bool alt) {
    FrameWidget* frame = FrameWidgetOf(hwndFrame);
    if (!frame || !frame->windowHandle()) return;
    bool first = true;
    for (char ch : keys) {
        Qt::KeyboardModifiers mods = first && alt ? Qt::AltModifier : Qt::NoModifier;
        first = false;
        // Host key codes of printable Latin characters equal their upper-case character codes, so
        // 'c' gives Key_A + 2, which is Key_C; the text sent stays lower case.
        int key = ch >= 'a' && ch <= 'z' ? Qt::Key_A + (ch - 'a') : QChar(ch).toUpper().unicode();
        QString text(QChar::fromLatin1(ch));
        // The host routes them on: to an open menu, else to the focus widget.
        qt_handleKeyEvent(frame->windowHandle(), QEvent::KeyPress, key, mods, text, false, 1);
        qt_handleKeyEvent(frame->windowHandle(), QEvent::KeyRelease, key, mods, text, false, 1);
    }
}

std::string OpenMenu(HWND hwndFrame) {
    FrameWidget* frame = FrameWidgetOf(hwndFrame);
    QMenuBar* bar = frame ? frame->Menu() : nullptr;
    QAction* active = bar ? bar->activeAction() : nullptr;
    if (!active) return std::string();
    // The pointer over the bar highlights an item too, without the keyboard.
    const bool open = active->menu() && active->menu()->isVisible();
    // An active item counts if its menu is showing or the bar has the focus. frame cannot be null
    // here, since active came from its bar.
    if (!open && frame->focusWidget() != bar) return std::string();
    return active->text().toStdString();
}

// Unlike the pel readers above, this keeps the alpha byte and fails with 0, which a fully
// transparent pel can also give.
ULONG IconPel(HWND hwndFrame, LONG x, LONG y) {
    FrameWidget* frame = FrameWidgetOf(hwndFrame);
    if (!frame) return 0;
    QIcon icon = frame->windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) return 0;
    // The fixed ratio of 1.0 keeps a high-density screen from enlarging the image.
    QImage image = icon.pixmap(sizes.first(), 1.0).toImage();
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
    return ULONG(image.pixel(x, image.height() - 1 - y));
}

}  // namespace ptest
