// The host side of text (win_host.h): the default font, its metrics, and
// drawing a string on plain pels through the host's painter.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_widgets.h"
#include "platform/win/win_host.h"

namespace plat {
namespace {

bool FixedPitch(const QFont& f) {
    QFontMetricsF fm(f);
    return fm.horizontalAdvance(QLatin1Char('i')) == fm.horizontalAdvance(QLatin1Char('W')) &&
           fm.horizontalAdvance(QLatin1Char('i')) == fm.horizontalAdvance(QLatin1Char('0'));
}

QFont MakeDefaultFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!FixedPitch(f)) {
        // The host named no fixed-pitch font (or one it cannot match):
        // ask for any monospaced family of the same size.
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::TypeWriter);
        mono.setFixedPitch(true);
        if (f.pixelSize() > 0)
            mono.setPixelSize(f.pixelSize());
        else
            mono.setPointSizeF(f.pointSizeF());
        f = mono;
    }
    qreal dpr = 1.0, dpi = 96.0;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        dpr = s->devicePixelRatio();
        dpi = s->logicalDotsPerInchY();
    }
    qreal px = f.pixelSize() > 0 ? f.pixelSize() * dpr : f.pointSizeF() * dpi / 72.0 * dpr;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// fontconfig's configuration: not asked for, being read, read. An atomic,
// so that a process that ends while it is read destroys nothing the
// reading thread still uses.
enum FontConfiguration : int { kNotAsked, kReading, kRead };
std::atomic<int> fontConfiguration{kNotAsked};

// The first text waits until the configuration is read, so that the host's
// font database finds it ready instead of reading it a second time.
void AwaitFontConfiguration() {
    for (int state = fontConfiguration.load(); state == kReading; state = fontConfiguration.load())
        fontConfiguration.wait(kReading);
}

const QFont& DefaultFont() {
    static std::once_flag once;
    static QFont* font = nullptr;
    std::call_once(once, [] {
        AwaitFontConfiguration();
        font = new QFont(MakeDefaultFont());
    });
    return *font;
}

}  // namespace

void StartReadingFontConfiguration() {
    int expected = kNotAsked;
    if (!fontConfiguration.compare_exchange_strong(expected, kReading)) return;
    try {
        std::thread([] {
            FcInit();
            fontConfiguration.store(kRead);
            fontConfiguration.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        fontConfiguration.store(kRead);  // no thread: the host reads it itself
    }
}

HostFontMetrics HostTextMetrics() {
    EnsureApplication();
    QFontMetrics fm(DefaultFont());
    return HostFontMetrics{fm.ascent(), fm.descent()};
}

int HostTextWidth(const char* pch, int cch) {
    EnsureApplication();
    if (cch <= 0) return 0;
    return QFontMetrics(DefaultFont()).horizontalAdvance(QString::fromLatin1(pch, cch));
}

void HostDrawText(const PelArea& pels, int left, int top, const Region* clip, const HostText& text) {
    EnsureApplication();
    QImage image = ImageOf(pels);
    QPainter p(&image);
    p.translate(-left, -top);
    if (clip != nullptr) p.setClipRegion(ToQRegion(*clip));
    if (text.fillCells) p.fillRect(ToQRect(text.cells), QColor::fromRgb(text.background));
    p.setPen(QColor::fromRgb(text.color));
    p.setFont(DefaultFont());
    p.drawText(QPoint(text.x, text.baseline), QString::fromLatin1(text.pch, text.cch));
}

}  // namespace plat
