// The host side of the thin services (win_host.h): the clipboard and the
// timers.
#include <QClipboard>
#include <QMimeData>
#include <QGuiApplication>
#include <QTimer>

#include "platform/qt/qt_convert.h"
#include "platform/win/win_host.h"

namespace plat {

// ---------------------------------------------------------------- clipboard

bool HostHasClipboard() { return QGuiApplication::clipboard() != nullptr; }

void HostClearClipboard() { QGuiApplication::clipboard()->clear(); }

void HostSetClipboardImage(const PelArea& pels) {
    QImage image = ImageOf(pels).copy();
    image.setDevicePixelRatio(1.0);
    QGuiApplication::clipboard()->setImage(image);
}

void HostSetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::optional<std::string> HostClipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

// ---------------------------------------------------------------- timers

struct HostTimer : QTimer {};

HostTimer* HostMakeTimer(TimerFire fire, HWND hwnd, ULONG id) {
    auto* t = new HostTimer;
    QObject::connect(t, &QTimer::timeout, [fire, hwnd, id] { fire(hwnd, id); });
    return t;
}

void HostStartTimer(HostTimer* timer, ULONG ms) { timer->start(int(ms)); }

void HostDeleteTimer(HostTimer* timer) {
    timer->stop();
    timer->deleteLater();  // its own call may be running
}

}  // namespace plat
