// The host's application object and event loop, and the host side of the
// system values, pointer capture, enabling and keyboard focus (win_input.cpp).
// A join without a display puts the application object off until a call
// needs it (EnsureApplication).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <clocale>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/qt/qt_widgets.h"
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"
#include "platform/win/win_records.h"

namespace plat {
namespace {

QApplication* ownApp = nullptr;  // the application object HostJoin made

// Guards dispatcher, which other threads use to wake the GUI thread.
std::mutex dispatcherMutex;
QAbstractEventDispatcher* dispatcher = nullptr;

// A join without a display makes the application object only when the
// first call that needs it comes (a widget, text, a timer, the clipboard,
// the system values, the event loop): a program that draws on memory
// bitmaps alone (korvidax --render) starts no platform plugin, fonts or
// style, and has none to tear down. Read by any thread (HostReady).
std::atomic<bool> fAppDeferred{false};

// The application object, made on the calling (GUI) thread: with
// fNoDisplay one whose windows are shown nowhere.
void MakeApplication(bool fNoDisplay) {
    // The host keeps references to both for the application's lifetime.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr, nullptr, nullptr};
    static char szPlatform[] = "-platform", szOffscreen[] = "offscreen";
    argv[1] = fNoDisplay ? szPlatform : nullptr;
    argv[2] = fNoDisplay ? szOffscreen : nullptr;
    argc = fNoDisplay ? 3 : 1;
    ownApp = new QApplication(argc, argv);
    ownApp->setQuitOnLastWindowClosed(false);  // the program ends its loop itself
    WatchFrameCloses();
    // The host application adopts the user's locale for every category;
    // the program's numbers ("%#11.8f", "%10.7f", the decimal conversion
    // of typed bounds) are always written and read with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

void SetDispatcher(QAbstractEventDispatcher* d) {
    std::lock_guard<std::mutex> g(dispatcherMutex);
    dispatcher = d;
}

}  // namespace

void EnsureApplication() {
    if (!fAppDeferred.load()) return;
    fAppDeferred.store(false);  // first: a host call made while it is made makes no second one
    MakeApplication(true);
    SetDispatcher(QAbstractEventDispatcher::instance(ownApp->thread()));
    // A post made while there was no dispatcher to wake is seen at once.
    HostWake();
}

Join HostJoin(bool fNoDisplay) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        HostWatchMessages();
        if (fNoDisplay) {
            fAppDeferred.store(true);
            return Join::Gui;
        }
        if (!HostDisplayReachable()) return Join::NoDisplay;  // the host would end the process
        MakeApplication(false);
        app = ownApp;
    } else if (app->thread() != QThread::currentThread()) {
        return Join::NotGui;
    }
    SetDispatcher(QAbstractEventDispatcher::instance(app->thread()));
    return Join::Gui;
}

void HostLeave() {
    SetDispatcher(nullptr);
    fAppDeferred.store(false);
    if (ownApp) {
        delete ownApp;
        ownApp = nullptr;
    }
}

void HostWake() {
    std::lock_guard<std::mutex> g(dispatcherMutex);
    if (dispatcher) dispatcher->wakeUp();
}

void HostWaitEvents() {
    EnsureApplication();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void HostPollEvents() {
    EnsureApplication();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

LONG HostSysValue(LONG iSysValue) {
    EnsureApplication();
    if (!qApp) return 0;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    // Device pixels: one pel is one pixel of the screen, also on HiDPI.
    qreal ratio = screen->devicePixelRatio();
    auto device = [ratio](int logical) { return LONG(qRound(logical * ratio)); };
    auto titleBar = [&] { return device(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)); };
    switch (iSysValue) {
    case SV_CXSCREEN:
        return device(screen->geometry().width());
    case SV_CYSCREEN:
        return device(screen->geometry().height());
    case SV_CXFULLSCREEN:
        return device(screen->availableGeometry().width());
    case SV_CYFULLSCREEN:
        return device(screen->availableGeometry().height()) - titleBar();
    case SV_CYTITLEBAR:
        return titleBar();
    case SV_CYMENU: {
        // A frame's menu bar has this height: one row in the host's menu font.
        QMenuBar bar;
        bar.setNativeMenuBar(false);
        bar.addMenu(QStringLiteral("&Menu"));
        return device(bar.sizeHint().height());
    }
    }
    return 0;
}

// The screen a join without a display would show its windows on (the
// offscreen platform's) is 32 bits deep; its depth does not need it made.
constexpr LONG kNoDisplayDepth = 32;

LONG HostScreenDepth() {
    if (fAppDeferred.load()) return kNoDisplayDepth;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 0;
}

QWidget* WidgetOf(const Window* w) { return w && w->host ? w->host->widget.data() : nullptr; }

void SetWidget(Window* w, QWidget* widget) {
    if (!w->host) w->host = new HostWindow;
    w->host->widget = widget;
}

void HostReleaseWindow(HostWindow* host) { delete host; }

bool HostHasWidget(const Window* w) { return WidgetOf(w) != nullptr; }

void HostRepaint(Window* w) {
    if (QWidget* widget = WidgetOf(w)) widget->update();
}

void HostHide(Window* w) {
    if (QWidget* widget = WidgetOf(w)) widget->hide();
}

bool HostReady() { return fAppDeferred.load() || qApp != nullptr; }

void HostSetCapture(Window* w) {
    EnsureApplication();
    if (!w) {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        return;
    }
    if (WidgetOf(w)) WidgetOf(w)->grabMouse();
}

void HostEnable(Window* w, bool fEnable) {
    if (WidgetOf(w)) WidgetOf(w)->setEnabled(fEnable);
}

void HostSetFocus(Window* w) {
    EnsureApplication();
    if (!w) {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        return;
    }
    if (WidgetOf(w)) WidgetOf(w)->setFocus(Qt::OtherFocusReason);
}

HWND HostFocusWindow() {
    EnsureApplication();
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        HWND found = WindowWhere(
            [](const Window* w, const void* arg) { return WidgetOf(w) != nullptr && WidgetOf(w) == arg; }, widget);
        if (found) return found;
    }
    return 0;
}

}  // namespace plat
