// Host widgets of frame and client windows. All of this runs on the GUI
// thread except ClientSurface::Touched, which any drawing thread calls.
#include "platform/qt/qt_widgets.h"
#include "platform/qt/qt_convert.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QApplication>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/char_msg.h"
#include "platform/core/mnemonic.h"
#include "platform/win/win_records.h"

#include <xcb/xcb.h>

namespace plat {

// ---------------------------------------------------------------- surface

QEvent::Type ClientSurface::TouchEvent() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ClientSurface::Touched(const PelRect& rect) {
    std::lock_guard<std::mutex> g(touchMutex_);
    if (!target_ || rect.Empty()) return;
    touched_ |= ToQRect(rect);
    // The window thread's own drawing answers input and is shown at once;
    // another thread's waits while the widget paces its repaints.
    const bool own = std::this_thread::get_id() == guiThread_;
    if (own) urgent_ = true;
    if (queued_ || (paced_ && !own)) return;
    // postEvent neither blocks nor waits for the GUI thread, and touches
    // nothing of the calling thread's own.
    queued_ = true;
    QCoreApplication::postEvent(target_, new QEvent(TouchEvent()));
}

void ClientSurface::Attach(QWidget* widget) {
    std::lock_guard<std::mutex> g(touchMutex_);
    target_ = widget;
    guiThread_ = std::this_thread::get_id();
    touched_ = QRect();
    queued_ = paced_ = urgent_ = false;
}

bool ClientSurface::TakeTouchEvent() {
    std::lock_guard<std::mutex> g(touchMutex_);
    queued_ = false;
    return urgent_;
}

void ClientSurface::Pace() {
    std::lock_guard<std::mutex> g(touchMutex_);
    paced_ = true;
}

QRect ClientSurface::TakeTouched() {
    std::lock_guard<std::mutex> g(touchMutex_);
    QRect r = touched_;
    touched_ = QRect();
    paced_ = urgent_ = false;
    return r;
}

void ClientSurface::Resize(int cx, int cy) {
    std::lock_guard<SurfaceLock> g(lock);
    pels.Resize(cx, cy, gfx::PixelOf(gfx::RGB_WHITE));
}

// ---------------------------------------------------------------- frame

namespace {

Qt::WindowFlags FrameFlags(ULONG fcf) {
    constexpr ULONG standard = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON;
    if ((fcf & standard) == standard) return Qt::Window;  // the host's usual decorations
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (fcf & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
    if (fcf & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (fcf & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
    if (fcf & FCF_MAXBUTTON) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

FrameWidget::FrameWidget(HWND hwnd, ULONG flCreateFlags)
    : QWidget(nullptr, FrameFlags(flCreateFlags)), hwnd_(hwnd), layout_(new QVBoxLayout(this)) {
    // The client fills the frame below the menu bar, edge to edge.
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void FrameWidget::SetClient(QWidget* client, HWND hwndClient) {
    hwndClient_ = hwndClient;
    client_ = client;
    layout_->addWidget(client);
}

// The keyboard opens a menu with Alt and its letter, or with F10; a letter
// alone is the client's key. The host's menu bar, once a menu closes with
// Escape, would keep the keyboard with its item highlighted: a letter then
// opens a menu, the arrows walk the bar and the client's keys are lost,
// while the window's shortcuts go on working, so nothing shows what holds
// them. The frame gives the keyboard back to the client instead.
void FrameWidget::SetMenu(QMenuBar* menuBar) {
    menuBar_ = menuBar;
    layout_->setMenuBar(menuBar);
    menuBar->installEventFilter(this);
    for (QAction* a : menuBar->actions())
        if (QMenu* menu = a->menu()) menu->installEventFilter(this);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, this, [this] { OpenFirstMenu(); });
}

bool FrameWidget::eventFilter(QObject* watched, QEvent* event) {
    // After a menu hides, or when the bar takes the keyboard, look once the
    // host has done with the key that did it (another menu may open).
    const bool menuHid = watched != menuBar_ && event->type() == QEvent::Hide;
    const bool barFocused = watched == menuBar_ && event->type() == QEvent::FocusIn;
    if (menuHid || barFocused)
        QMetaObject::invokeMethod(this, [this] { EndIdleMenuBar(); }, Qt::QueuedConnection);
    return false;
}

void FrameWidget::OpenFirstMenu() {
    if (!menuBar_) return;
    for (QAction* a : menuBar_->actions()) {
        if (a->isSeparator() || !a->isEnabled() || !a->isVisible()) continue;
        menuBar_->setActiveAction(a);  // opens its menu, or highlights a command
        return;
    }
}

void FrameWidget::EndIdleMenuBar() {
    if (!menuBar_ || focusWidget() != menuBar_ || QApplication::activePopupWidget()) return;
    // A command of the bar itself, reached with the arrows, stays highlighted
    // for Enter; a menu's item highlighted with its menu closed does not.
    QAction* active = menuBar_->activeAction();
    if (active && !active->menu()) return;
    // Leaving the bar ends its keyboard state and its highlight; the frame
    // is the active window again (not every host gives the activation back
    // when a menu closes).
    if (!isActiveWindow()) activateWindow();
    if (client_)
        client_->setFocus(Qt::OtherFocusReason);
    else
        menuBar_->clearFocus();
}

void FrameWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The client paints only what lies on a screen; a move may show more.
    if (auto* client = qobject_cast<ClientWidget*>(client_.data())) client->PaintNewlyShown();
}

bool FrameWidget::event(QEvent* event) {
    // A modal window opened over the frame takes the pointer from here on.
    if (event->type() == QEvent::WindowBlocked)
        if (auto* client = qobject_cast<ClientWidget*>(client_.data())) client->ReleaseHeldButton();
    return QWidget::event(event);
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // The window stays; the window system passes the request on to the
    // program (WinDefWindowProc posts WM_QUIT) or refuses it.
    event->ignore();
    FrameCloseRequested(hwnd_);
}

HWND FrameUnder(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<const FrameWidget*>(w)) return frame->Handle();
    return 0;
}

namespace {

// The host lets no close request through to a window that a modal window
// blocks: a window manager's close of the main window would be lost while
// a dialog or a message box is open. The X server's request is taken
// here first, for a frame while a modal window is open; otherwise the
// host delivers it as a close event.
class FrameCloseFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t" || !QApplication::activeModalWidget()) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (cm->format != 32 || !atoms_ || cm->type != protocols_ || cm->data.data32[0] != deleteWindow_)
            return false;
        auto* frame = qobject_cast<FrameWidget*>(QWidget::find(WId(cm->window)));
        if (!frame) return false;
        FrameCloseRequested(frame->Handle());
        return true;
    }

    // The atoms of the request, from the host's connection; false off X.
    bool Intern() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return false;
        protocols_ = InternAtom(connection, "WM_PROTOCOLS");
        deleteWindow_ = InternAtom(connection, "WM_DELETE_WINDOW");
        atoms_ = protocols_ != XCB_ATOM_NONE && deleteWindow_ != XCB_ATOM_NONE;
        return atoms_;
    }

private:
    static xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
        xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    bool atoms_ = false;
    xcb_atom_t protocols_ = XCB_ATOM_NONE, deleteWindow_ = XCB_ATOM_NONE;
};

}  // namespace

void WatchFrameCloses() {
    static FrameCloseFilter filter;
    if (qApp && filter.Intern()) qApp->installNativeEventFilter(&filter);
}

// ---------------------------------------------------------------- client

ClientWidget::ClientWidget(HWND hwnd, ClientSurface* surface) : hwnd_(hwnd), surface_(surface) {
    setMouseTracking(true);  // WM_MOUSEMOVE also without a button
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the surface covers every pel
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { ShowTouched(); });
    surface_->Attach(this);
    // Screens that appear or change may show parts not painted yet.
    auto watch = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, this, [this] { PaintNewlyShown(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        PaintNewlyShown();
    });
}

ClientWidget::~ClientWidget() { DetachSurface(); }

void ClientWidget::DetachSurface() {
    if (surface_) surface_->Attach(nullptr);
    surface_ = nullptr;
}

QSize ClientWidget::DeviceSize() const {
    qreal d = devicePixelRatio();
    return QSize(qRound(width() * d), qRound(height() * d));
}

POINTL ClientWidget::PelAt(const QPointF& position) const {
    qreal d = devicePixelRatio();
    LONG x = LONG(std::floor(position.x() * d));
    LONG row = LONG(std::floor(position.y() * d));
    return POINTL{x, DeviceSize().height() - 1 - row};
}

QPointF ClientWidget::PositionOf(LONG x, LONG y) const {
    qreal d = devicePixelRatio();
    // A quarter pel in, so that rounding on the way never crosses into a
    // neighbouring pel.
    return QPointF((x + 0.25) / d, (DeviceSize().height() - 1 - y + 0.25) / d);
}

namespace {

// The most a repaint copies out of a surface in one hold of its lock.
constexpr std::size_t kSnapshotPieceBytes = 64 * 1024;

// One frame of the widget's screen, in milliseconds (60 Hz if the screen
// reports no sensible rate).
int FrameMs(const QWidget* widget) {
    QScreen* screen = widget->screen();
    qreal hz = screen ? screen->refreshRate() : 60.0;
    if (!(hz >= 24.0 && hz <= 1000.0)) hz = 60.0;
    return std::max(1, int(1000.0 / hz));
}

}  // namespace

void ClientWidget::ShowTouched() {
    frameTimer_.stop();
    sinceShown_.start();
    QRect r = surface_ ? surface_->TakeTouched() : QRect();
    if (r.isEmpty()) return;
    // Device pixels to the widget's logical pixels, rounded outward.
    qreal d = devicePixelRatio();
    int left = int(std::floor(r.left() / d)), top = int(std::floor(r.top() / d));
    int right = int(std::ceil((r.right() + 1) / d)), bottom = int(std::ceil((r.bottom() + 1) / d));
    update(QRect(left, top, right - left, bottom - top));
}

bool ClientWidget::event(QEvent* event) {
    if (event->type() == ClientSurface::TouchEvent()) {
        // Shown at once: the window thread's own drawing, and a touch more
        // than a frame after the last repaint. Other touches within a frame
        // are gathered and shown together when the frame is over; meanwhile
        // the drawing threads post nothing.
        const bool urgent = surface_ && surface_->TakeTouchEvent();
        if (!urgent && frameTimer_.isActive()) return true;
        const qint64 wait = sinceShown_.isValid() ? FrameMs(this) - sinceShown_.elapsed() : 0;
        if (!urgent && wait > 0 && surface_) {
            surface_->Pace();
            frameTimer_.start(int(wait));
        } else {
            ShowTouched();
        }
        return true;
    }
    if (event->type() == QEvent::ScreenChangeInternal) {
        // On a screen with another device pixel ratio the same logical size
        // is another size in pels.
        bool handled = QWidget::event(event);
        QSize size = DeviceSize();
        ClientSizeChanged(hwnd_, size.width(), size.height());
        return handled;
    }
    return QWidget::event(event);
}

QRegion ClientWidget::OnScreen() const {
    QRegion shown;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        shown += QRect(mapFromGlobal(g.topLeft()), g.size());
    }
    return shown & rect();
}

void ClientWidget::PaintNewlyShown() {
    const QRegion now = unpainted_ & OnScreen();
    if (!now.isEmpty()) update(now);
}

void ClientWidget::paintEvent(QPaintEvent* event) {
    // Only what lies on a screen is painted: a window far larger than the
    // screens (a frame stretched past them) would otherwise have the host
    // fill its whole area, at the cost of its whole area in memory and
    // time. What is left out is painted when the window's placement or
    // the screens bring it into view.
    const QRegion shown = OnScreen();
    unpainted_ = (unpainted_ + event->region()) - shown;
    const QRegion region = event->region() & shown;
    QPainter painter(this);
    for (const QRect& r : region) PaintPart(painter, r);
}

void ClientWidget::PaintPart(QPainter& painter, const QRect& r) {
    if (!surface_) {
        painter.fillRect(r, Qt::white);
        return;
    }
    // The rectangle in device pixels, and the part of it the surface has,
    // copied out and drawn a few rows at a time. The surface's lock is
    // held for one such copy only: a drawing thread (the render thread's
    // band copy, made inside the critical section) never waits for the
    // host's painter nor for a whole large copy. Only this thread resizes
    // the surface, so its size holds for the whole paint; pels that change
    // between two pieces are touched again and repainted after this.
    const qreal d = devicePixelRatio();
    const QRectF exposed(r.x() * d, r.y() * d, r.width() * d, r.height() * d);
    QRect part;
    {
        std::lock_guard<SurfaceLock> g(surface_->lock);
        part = exposed.toAlignedRect() & QRect(0, 0, surface_->pels.Width(), surface_->pels.Height());
    }
    if (part != exposed.toAlignedRect()) painter.fillRect(r, Qt::white);
    if (part.isEmpty()) return;
    const int rowsPerPiece = std::max(1, int(kSnapshotPieceBytes / (std::size_t(part.width()) * 4)));
    const std::size_t piecePels = std::size_t(part.width()) * std::min(rowsPerPiece, part.height());
    if (snapshot_.size() < piecePels) snapshot_.resize(piecePels);
    for (int y0 = 0; y0 < part.height(); y0 += rowsPerPiece) {
        const int rows = std::min(part.height() - y0, rowsPerPiece);
        {
            std::lock_guard<SurfaceLock> g(surface_->lock);
            surface_->pels.Read(part.x(), part.y() + y0, part.width(), rows, snapshot_.data(), part.width());
        }
        // Device pixel p of the surface lands at logical p / d, as when the
        // whole surface is drawn scaled by 1 / d; the painter clips to r.
        const QImage piece(reinterpret_cast<const uchar*>(snapshot_.data()), part.width(), rows,
                           qsizetype(part.width()) * 4, QImage::Format_RGB32);
        painter.drawImage(QRectF(part.x() / d, (part.y() + y0) / d, part.width() / d, rows / d), piece,
                          QRectF(0, 0, part.width(), rows));
    }
}

void ClientWidget::resizeEvent(QResizeEvent* /*event*/) {
    QSize size = DeviceSize();
    ClientSizeChanged(hwnd_, size.width(), size.height());
}

MPARAM ClientWidget::PostMouse(ULONG msg, const QMouseEvent* event) {
    // The host hands widgets whole logical pixels (rounded). The position
    // in the window keeps the fraction, which on a HiDPI screen tells the
    // device pixel; windows lie at whole logical pixels, so the fraction is
    // the same in every window and widget.
    QPointF scene = event->scenePosition();
    QPointF exact = event->position() + (scene - QPointF(qRound(scene.x()), qRound(scene.y())));
    POINTL p = PelAt(exact);
    auto clamp = [](LONG v) { return USHORT(SHORT(std::clamp<LONG>(v, -32768, 32767))); };
    const MPARAM mp1 = MPFROM2SHORT(clamp(p.x), clamp(p.y));
    // The keyboard's shift state in the high half of mp2 (KC_SHIFT).
    const USHORT fs = (event->modifiers() & Qt::ShiftModifier) ? KC_SHIFT : 0;
    WinPostMsg(hwnd_, msg, mp1, fs ? MPFROM2SHORT(0, fs) : MPVOID);
    mpLastPointer_ = mp1;
    return mp1;
}

void ClientWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    PostMouse(WM_BUTTON1DOWN, event);
    button1Held_ = true;
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    PostMouse(WM_BUTTON1UP, event);
    button1Held_ = false;
}

// The host delivers the second press of a double-click as this event (the
// base class would turn it into a second press).
void ClientWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    PostMouse(WM_BUTTON1DBLCLK, event);
    button1Held_ = true;
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event) { PostMouse(WM_MOUSEMOVE, event); }

void ClientWidget::ReleaseHeldButton() {
    if (!button1Held_) return;
    button1Held_ = false;
    WinPostMsg(hwnd_, WM_BUTTON1UP, mpLastPointer_, MPVOID);
}

void ClientWidget::wheelEvent(QWheelEvent* event) {
    QPointF scene = event->scenePosition();
    QPointF exact = event->position() + (scene - QPointF(qRound(scene.x()), qRound(scene.y())));
    if (PostWheel(exact, event)) event->accept();
}

bool ClientWidget::PostWheel(const QPointF& position, const QWheelEvent* event) {
    // The host counts a notch as 120 eighths of a degree, as WHEEL_DELTA does.
    int turn = event->angleDelta().y();
    if (turn == 0) turn = event->angleDelta().x();
    if (turn == 0) return false;
    POINTL p = PelAt(position);
    auto clamp = [](LONG v) { return USHORT(SHORT(std::clamp<LONG>(v, -32768, 32767))); };
    WinPostMsg(hwnd_, WM_MOUSEWHEEL, MPFROM2SHORT(clamp(p.x), clamp(p.y)),
               MPFROM2SHORT(clamp(turn), ShiftFlags(event->modifiers())));
    return true;
}

USHORT ShiftFlags(Qt::KeyboardModifiers mods) {
    USHORT fs = 0;
    if (mods & Qt::ShiftModifier) fs |= KC_SHIFT;
    if (mods & Qt::ControlModifier) fs |= KC_CTRL;
    if (mods & Qt::AltModifier) fs |= KC_ALT;
    return fs;
}

namespace {

USHORT VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Return: return VK_NEWLINE;
    case Qt::Key_Enter: return VK_ENTER;
    case Qt::Key_Escape: return VK_ESC;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backtab: return VK_BACKTAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    }
    return 0;
}

}  // namespace

CharMsg KeyCharMsg(const QKeyEvent* event, bool up) {
    USHORT ch = 0;
    QString text = event->text();
    if (!text.isEmpty() && text[0].unicode() < 0x100) ch = text[0].unicode();
    return PackCharMsg(up, USHORT(event->nativeScanCode() & 0xFF), ch, VirtualKeyOf(event->key()),
                       ShiftFlags(event->modifiers()));
}

void ClientWidget::PostKey(QKeyEvent* event, bool up) {
    CharMsg m = KeyCharMsg(event, up);
    WinPostMsg(hwnd_, WM_CHAR, m.mp1, m.mp2);
}

void ClientWidget::keyPressEvent(QKeyEvent* event) { PostKey(event, false); }
void ClientWidget::keyReleaseEvent(QKeyEvent* event) { PostKey(event, true); }

// Tab is a key like any other for the client, not focus navigation.
bool ClientWidget::focusNextPrevChild(bool /*next*/) { return false; }

// ---------------------------------------------------------------- menu

namespace {

// A template item's text for the host (none: empty).
QString MenuText(const char* text) {
    return QString::fromLatin1(MnemonicText(text ? text : "").c_str());
}

}  // namespace

QMenuBar* BuildMenuBar(const MENUTEMPLATE* menu, HWND hwndTarget) {
    auto* bar = new QMenuBar;
    bar->setNativeMenuBar(false);  // inside the frame, above the client
    // open[l]: the submenu that takes the items of level l + 1.
    std::vector<QWidget*> open{bar};
    for (USHORT i = 0; i < menu->cItems; ++i) {
        const MENUITEMTEMPLATE& item = menu->items[i];
        if (item.level >= open.size()) continue;  // no submenu to hold it
        open.resize(item.level + 1);
        QWidget* container = open[item.level];
        bool enabled = !(item.attribute & MIA_DISABLED);
        if (item.style & MIS_SEPARATOR) {
            auto* separator = new QAction(container);
            separator->setSeparator(true);
            container->addAction(separator);
        } else if (item.style & MIS_SUBMENU) {
            auto* sub = new QMenu(MenuText(item.text), container);
            sub->menuAction()->setEnabled(enabled);
            container->addAction(sub->menuAction());
            open.push_back(sub);
        } else {
            // "Text\tKey": the key is the command's shortcut while the frame is active.
            const char* tab = item.text ? std::strchr(item.text, '\t') : nullptr;
            std::string label = tab ? std::string(item.text, tab) : std::string(item.text ? item.text : "");
            auto* action = new QAction(MenuText(label.c_str()), container);
            if (tab && tab[1]) {
                action->setShortcut(QKeySequence(QString::fromLatin1(tab + 1), QKeySequence::PortableText));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            action->setEnabled(enabled);
            if (item.attribute & MIA_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            USHORT id = item.id;
            action->setData(id);
            QObject::connect(action, &QAction::triggered, [hwndTarget, id] {
                WinPostMsg(hwndTarget, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
            });
            container->addAction(action);
        }
    }
    return bar;
}

QRect DefaultFrameGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect(0, 0, 640, 480);
    // The whole available area, less the title bar the host's window
    // manager puts above the frame: the size a maximised window's frame has
    // (the full-screen system values are this area's).
    QRect area = screen->availableGeometry();
    int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QRect(area.left(), area.top(), area.width(), std::max(1, area.height() - titleBar));
}

}  // namespace plat
