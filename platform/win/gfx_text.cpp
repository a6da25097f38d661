// Text: the default font of a presentation space, the text box and drawing
// a string at a baseline point.
//
// The default font is the desktop's fixed-pitch font, sized in device
// pixels (one pel is one device pixel, also on a screen with a device
// pixel ratio above 1), so that texts measured and drawn one after the
// other line up, as the status line and the pointer readout need: with
// full hinting every cell is a whole number of pels wide, so the advance
// of a text is its length times the cell. Characters are single bytes,
// taken as Latin-1.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/win/gfx_state.h"

using namespace plat;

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

const QFont& DefaultFont() {
    static std::once_flag once;
    static QFont* font = nullptr;
    std::call_once(once, [] { font = new QFont(MakeDefaultFont()); });
    return *font;
}

// The space's font; a window space's `use` mutex is held by the caller.
const QFont& FontOf(PresSpace* ps) {
    if (!ps->haveFont) {
        ps->font = DefaultFont();
        ps->haveFont = true;
    }
    return ps->font;
}

bool TextOf(LONG count, PCH pch, QString* text) {
    if (count < 0 || (count > 0 && pch == nullptr)) return false;
    *text = QString::fromLatin1(pch, count);
    return true;
}

}  // namespace

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, POINTL* aptlPoints) {
    PresSpace* ps = PsOf(hps);
    QString text;
    if (ps == nullptr || !TextOf(lCount1, pchString, &text)) return FALSE;
    if (lCount2 < 0 || (lCount2 > 0 && aptlPoints == nullptr)) return FALSE;
    std::unique_lock<std::mutex> g;
    if (!ps->memory) g = std::unique_lock<std::mutex>(ps->use);
    QFontMetrics fm(FontOf(ps));
    const LONG ascent = fm.ascent(), descent = fm.descent();
    const LONG advance = fm.horizontalAdvance(text);
    POINTL box[TXTBOX_COUNT];
    box[TXTBOX_TOPLEFT] = {0, ascent};
    box[TXTBOX_BOTTOMLEFT] = {0, -descent};
    box[TXTBOX_TOPRIGHT] = {advance, ascent};
    box[TXTBOX_BOTTOMRIGHT] = {advance, -descent};
    box[TXTBOX_CONCAT] = {advance, 0};
    for (LONG i = 0; i < lCount2 && i < TXTBOX_COUNT; ++i) aptlPoints[i] = box[i];
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* pptlPoint, LONG lCount, PCH pchString) {
    PresSpace* ps = PsOf(hps);
    QString text;
    if (ps == nullptr || pptlPoint == nullptr || !TextOf(lCount, pchString, &text))
        return gfx::GPI_ERROR;
    Canvas c(ps);
    if (!c.Ready()) return gfx::GPI_ERROR;
    const QFont& font = FontOf(ps);
    QFontMetrics fm(font);
    const int ascent = fm.ascent(), descent = fm.descent();
    const int advance = fm.horizontalAdvance(text);
    // The baseline of pel row y is image row h - y: the text box covers pel
    // rows y - descent to y + ascent - 1.
    const long long baseline = (long long)c.height - pptlPoint->y;
    const long long x = pptlPoint->x;
    if (text.isEmpty() || baseline + descent <= 0 || baseline - ascent >= c.height ||
        x >= c.width || x + advance + ascent <= 0) {
        c.Done(QRect());
        return gfx::GPI_OK;  // nothing of it lands on the surface
    }
    const QRect cells(int(x), int(baseline - ascent), advance, ascent + descent);
    // Glyphs may reach a little past their cells (overhangs, smoothing).
    const QRect reach = cells.adjusted(-ascent / 2 - 1, -2, ascent / 2 + 1, 2) & QRect(0, 0, c.width, c.height);
    // The host's painter draws on a bitmap's image itself; on a window, on
    // the pels the text may reach, read out of its tiles and written back
    // after.
    if (reach.isEmpty()) {
        c.Done(QRect());
        return gfx::GPI_OK;
    }
    QImage pels;
    QPoint origin(0, 0);  // image coordinates of the painted image's top-left pel
    if (c.tiles != nullptr) {
        pels = QImage(reach.size(), QImage::Format_RGB32);
        if (pels.isNull()) {
            c.Done(QRect());
            return gfx::GPI_ERROR;
        }
        origin = reach.topLeft();
        c.tiles->Read(reach.x(), reach.y(), reach.width(), reach.height(),
                      reinterpret_cast<gfx::Pixel*>(pels.bits()), pels.bytesPerLine() / 4);
    }
    {
        QPainter p(c.image != nullptr ? c.image : &pels);
        p.translate(-origin);
        if (c.clip != nullptr) p.setClipRegion(*c.clip);
        if (ps->backMix == BM_OVERPAINT)
            p.fillRect(cells, QColor::fromRgb(gfx::PixelOf(gfx::RGB_BACKGROUND)));
        p.setPen(QColor::fromRgb(ps->pixel));
        p.setFont(font);
        p.drawText(QPoint(int(x), int(baseline)), text);
    }
    QRect touched = reach;
    if (c.clip != nullptr) touched = c.clip->intersected(touched).boundingRect();
    if (c.tiles != nullptr) {
        const gfx::Pixel* src = reinterpret_cast<const gfx::Pixel*>(pels.constBits());
        const std::ptrdiff_t step = pels.bytesPerLine() / 4;
        for (int y = touched.top(), rows = 0; y <= touched.bottom(); y += rows)
            for (int tx = touched.left(), cols = 0; tx <= touched.right(); tx += cols) {
                gfx::Pixel* dst = c.tiles->BlockForWriting(tx, y, touched.right() + 1 - tx,
                                                           touched.bottom() + 1 - y, &cols, &rows);
                for (int i = 0; i < rows; ++i)
                    std::memcpy(dst + i * TiledPels::kNextImageRow,
                                src + (y + i - origin.y()) * step + (tx - origin.x()),
                                std::size_t(cols) * sizeof(gfx::Pixel));
            }
    }
    c.Done(touched);
    return gfx::GPI_OK;
}
