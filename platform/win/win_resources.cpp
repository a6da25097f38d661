// The program's resource table, and its icons for the host.
#include <QImage>
#include <QPixmap>
#include <cstring>

#include "platform/core/icon_decode.h"
#include "platform/win/win_internal.h"

namespace plat {

const void* FindResource(HMODULE hmod, ULONG type, ULONG id, ULONG* pcb) {
    // Only the program's own table exists; without one nothing is found.
    if (hmod != 0 || aresProgram == nullptr || &cresProgram == nullptr) return nullptr;
    for (ULONG i = 0; i < cresProgram; ++i) {
        if (aresProgram[i].type == type && aresProgram[i].id == id) {
            if (pcb) *pcb = aresProgram[i].cb;
            return aresProgram[i].data;
        }
    }
    return nullptr;
}

QPixmap IconPixmap(HMODULE hmod, ULONG id) {
    ULONG cb = 0;
    auto* data = static_cast<const BYTE*>(FindResource(hmod, RT_POINTER, id, &cb));
    IconPels icon;
    if (!DecodeIcon(data, cb, &icon)) return QPixmap();
    QImage image(reinterpret_cast<const uchar*>(icon.argb.data()), icon.cx, icon.cy,
                 qsizetype(icon.cx) * 4, QImage::Format_ARGB32);
    return QPixmap::fromImage(image);  // a deep copy
}

}  // namespace plat
