// Between the window system's plain records and the host's value types:
// rectangles, regions and pictures. A picture is wrapped, not copied: the
// image the host paints on or reads is the caller's own pels.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include "platform/core/pel_image.h"
#include "platform/core/region.h"

namespace plat {

inline QRect ToQRect(const PelRect& r) { return r.Empty() ? QRect() : QRect(r.x, r.y, r.w, r.h); }

inline PelRect FromQRect(const QRect& r) {
    return r.isEmpty() ? PelRect{} : PelRect{r.x(), r.y(), r.width(), r.height()};
}

inline QRegion ToQRegion(const Region& region) {
    QRegion out;
    for (const PelRect& r : region.Rects()) out += ToQRect(r);
    return out;
}

// The pels as a host image (32 bits a pel, the top byte unused), sharing
// their memory: valid while the pels are.
inline QImage ImageOf(const PelArea& pels) {
    return QImage(reinterpret_cast<uchar*>(pels.pels), pels.width, pels.height,
                  qsizetype(pels.stride) * qsizetype(sizeof(gfx::Pixel)), QImage::Format_RGB32);
}

}  // namespace plat
