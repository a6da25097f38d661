// The host's application object and event loop, and the host side of the
// system values, pointer capture, enabling and keyboard focus (win_input.cpp).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <clocale>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QThread>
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

}  // namespace

Join HostJoin(bool fNoDisplay) {
    // The host keeps references to both for the application's lifetime.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr, nullptr, nullptr};
    static char szPlatform[] = "-platform", szOffscreen[] = "offscreen";
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        HostWatchMessages();
        if (fNoDisplay) {
            argv[1] = szPlatform;
            argv[2] = szOffscreen;
            argc = 3;
        } else if (!HostDisplayReachable()) {
            return Join::NoDisplay;  // the host would end the process
        }
        ownApp = new QApplication(argc, argv);
        ownApp->setQuitOnLastWindowClosed(false);  // the program ends its loop itself
        WatchFrameCloses();
        // The host application adopts the user's locale for every category;
        // the program's numbers ("%#11.8f", "%10.7f", the decimal conversion
        // of typed bounds) are always written and read with a decimal point.
        std::setlocale(LC_NUMERIC, "C");
        app = ownApp;
    } else if (app->thread() != QThread::currentThread()) {
        return Join::NotGui;
    }
    std::lock_guard<std::mutex> g(dispatcherMutex);
    dispatcher = QAbstractEventDispatcher::instance(app->thread());
    return Join::Gui;
}

void HostLeave() {
    {
        std::lock_guard<std::mutex> g(dispatcherMutex);
        dispatcher = nullptr;
    }
    if (ownApp) {
        delete ownApp;
        ownApp = nullptr;
    }
}

void HostWake() {
    std::lock_guard<std::mutex> g(dispatcherMutex);
    if (dispatcher) dispatcher->wakeUp();
}

void HostWaitEvents() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void HostPollEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

LONG HostSysValue(LONG iSysValue) {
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

LONG HostScreenDepth() {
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

bool HostReady() { return qApp != nullptr; }

void HostSetCapture(Window* w) {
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
    if (!w) {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        return;
    }
    if (WidgetOf(w)) WidgetOf(w)->setFocus(Qt::OtherFocusReason);
}

HWND HostFocusWindow() {
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        HWND found = WindowWhere(
            [](const Window* w, const void* arg) { return WidgetOf(w) != nullptr && WidgetOf(w) == arg; }, widget);
        if (found) return found;
    }
    return 0;
}

}  // namespace plat
