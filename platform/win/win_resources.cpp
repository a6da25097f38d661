// The program's resource table, and its icons decoded for the host.
#include <cstring>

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

bool FindIcon(HMODULE hmod, ULONG id, IconPels* icon) {
    ULONG cb = 0;
    auto* data = static_cast<const BYTE*>(FindResource(hmod, RT_POINTER, id, &cb));
    return DecodeIcon(data, cb, icon);
}

}  // namespace plat
