// The window table, window classes, standard frame windows and their
// clients, update regions and painting.
//
// Update regions are kept in client pels (origin lower left, y up, as the
// program sees them) and turned into image rows only where the graphics
// side clips to them.
#include <algorithm>
#include <deque>
#include <vector>

#include "platform/win/gfx_internal.h"
#include "platform/core/handles.h"
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"
#include "platform/win/win_records.h"

namespace plat {
namespace {

HandleTable<Window, HandleKind::Window> windows;
std::mutex windowLock;

std::mutex classMutex;
std::deque<WindowClass> classes;  // never shrinks, so pointers into it stay valid

std::vector<ClientWindow*> clients;  // guarded by windowLock

// A standard frame: knows its client.
struct FrameWindow : Window {
    HWND client = 0;
};

// A frame's menu bar is the frame's item FID_MENU; its widget is the
// frame's own. MM_SETITEMATTR sets the attributes of a command: the host
// shows MIA_DISABLED and MIA_CHECKED.
MRESULT MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* menu = FindWindow(hwnd);
    Window* frame = menu ? FindWindow(menu->parent) : nullptr;
    if (!frame || msg != MM_SETITEMATTR) return 0;
    USHORT mask = SHORT1FROMMP(mp2), value = SHORT2FROMMP(mp2);
    const USHORT id = SHORT1FROMMP(mp1);
    const bool fSubmenus = SHORT2FROMMP(mp1) != 0;
    bool ok = true;
    if (mask & MIA_DISABLED) ok = HostEnableMenuItem(frame, id, fSubmenus, !(value & MIA_DISABLED)) && ok;
    if (mask & MIA_CHECKED) ok = HostCheckMenuItem(frame, id, fSubmenus, (value & MIA_CHECKED) != 0) && ok;
    return ok ? TRUE : FALSE;
}

// The part of a rectangle of pels that lies inside a cx x cy client; empty
// for an empty or inverted rectangle.
PelRect ClipPelRect(const RECTL& r, LONG cx, LONG cy) {
    LONG left = std::clamp<LONG>(r.xLeft, 0, cx), right = std::clamp<LONG>(r.xRight, 0, cx);
    LONG bottom = std::clamp<LONG>(r.yBottom, 0, cy), top = std::clamp<LONG>(r.yTop, 0, cy);
    if (left >= right || bottom >= top) return PelRect{};
    return PelRect{int(left), int(bottom), int(right - left), int(top - bottom)};
}

// A region of pels as rows of a cy-row image (top-down).
Region ImageRegion(const Region& pels, LONG cy) {
    Region image;
    for (const PelRect& r : pels.Rects()) image.Add(PelRect{r.x, int(cy) - r.y - r.h, r.w, r.h});
    return image;
}

// Destroys hwnd and its children (WM_DESTROY first to the window, then to
// each child, if sendDestroy), then releases their host widgets and records.
void DestroyTree(HWND hwnd, bool sendDestroy) {
    if (sendDestroy) WinSendMsg(hwnd, WM_DESTROY, MPVOID, MPVOID);
    std::vector<HWND> children;
    windows.ForEach([&](HWND h, Window* w) {
        if (w->parent == hwnd) children.push_back(h);
    });
    for (HWND child : children)
        if (FindWindow(child)) DestroyTree(child, sendDestroy);

    Window* w = FindWindow(hwnd);
    if (!w) return;  // the procedure destroyed it itself
    GfxWindowDestroyed(hwnd);
    if (auto* c = dynamic_cast<ClientWindow*>(w)) {
        std::lock_guard<std::mutex> g(windowLock);
        clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end());
    }
    HostDestroyWidget(w);
    RemoveWindow(hwnd);
}

}  // namespace

ClientWindow::~ClientWindow() { HostDeleteSurface(this); }

std::mutex& WindowLock() { return windowLock; }

HWND AddWindow(Window* w) {
    HWND hwnd = windows.Add(w);
    if (hwnd) w->hwnd = hwnd;
    return hwnd;
}

Window* FindWindow(HWND hwnd) { return windows.Get(hwnd); }

void RemoveWindow(HWND hwnd) {
    std::lock_guard<std::mutex> g(windowLock);
    delete windows.Remove(hwnd);
}

int LiveWindows() { return windows.Live(); }

Window::~Window() { HostReleaseWindow(host); }

HWND WindowWhere(bool (*match)(const Window* w, const void* arg), const void* arg) {
    HWND found = 0;
    windows.ForEach([&](HWND h, Window* w) {
        if (!found && match(w, arg)) found = h;
    });
    return found;
}

ClientWindow* FindClient(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (auto* frame = dynamic_cast<FrameWindow*>(w)) w = FindWindow(frame->client);
    return dynamic_cast<ClientWindow*>(w);
}

TiledSurface* WindowSurface(HWND hwnd) {
    ClientWindow* c = FindClient(hwnd);
    return c ? c->surface : nullptr;
}

const WindowClass* FindClass(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> g(classMutex);
    for (const WindowClass& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

HWND FirstInvalidWindow() {
    auto me = std::this_thread::get_id();
    std::lock_guard<std::mutex> g(windowLock);
    for (ClientWindow* c : clients)
        if (c->thread == me && !c->update.Empty()) return c->hwnd;
    return 0;
}

void ClientSizeChanged(HWND hwndClient, LONG cx, LONG cy) {
    auto* c = dynamic_cast<ClientWindow*>(FindWindow(hwndClient));
    if (!c) return;
    LONG oldCx, oldCy;
    {
        std::lock_guard<std::mutex> g(windowLock);
        HostResizeSurface(c, cx, cy);
        oldCx = c->cx;
        oldCy = c->cy;
        if (oldCx == cx && oldCy == cy) return;
        c->cx = cx;
        c->cy = cy;
    }
    WinSendMsg(hwndClient, WM_SIZE, MPFROM2SHORT(USHORT(oldCx), USHORT(oldCy)),
               MPFROM2SHORT(USHORT(cx), USHORT(cy)));
    c = dynamic_cast<ClientWindow*>(FindWindow(hwndClient));
    if (!c) return;
    std::lock_guard<std::mutex> g(windowLock);
    const PelRect all{0, 0, int(c->cx), int(c->cy)};
    if (c->classStyle & CS_SIZEREDRAW) {
        c->update = all;
    } else {  // only what the window did not show before
        Region grown(all);
        grown.Subtract(PelRect{0, 0, int(oldCx), int(oldCy)});
        c->update.Add(grown);
        c->update = c->update.Intersected(all);
    }
}

void DestroyThreadWindows() {
    auto me = std::this_thread::get_id();
    for (bool topLevelOnly : {true, false}) {
        std::vector<HWND> left;
        windows.ForEach([&](HWND h, Window* w) {
            if (w->thread == me && (!topLevelOnly || w->parent == HWND_DESKTOP || w->parent == 0))
                left.push_back(h);
        });
        for (HWND h : left)
            if (FindWindow(h)) DestroyTree(h, true);
    }
}

}  // namespace plat

using namespace plat;

BOOL WinRegisterClass(HAB /*hab*/, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG /*cbWindowData*/) {
    if (!pszClassName || !pfnWndProc) return FALSE;
    std::lock_guard<std::mutex> g(classMutex);
    for (WindowClass& c : classes) {
        if (c.name == pszClassName) {
            c.proc = pfnWndProc;
            c.style = flStyle;
            return TRUE;
        }
    }
    classes.push_back(WindowClass{pszClassName, pfnWndProc, flStyle});
    return TRUE;
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod,
                        ULONG idResources, HWND* phwndClient) {
    if (phwndClient) *phwndClient = 0;
    if (!IsGuiThread()) return 0;
    ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
    const WindowClass* cls = FindClass(pszClientClass);
    if (pszClientClass && !cls) return 0;

    auto* frame = new FrameWindow;
    frame->kind = WindowKind::Frame;
    frame->parent = hwndParent ? hwndParent : HWND_DESKTOP;
    frame->style = flStyle;
    HWND hwndFrame = AddWindow(frame);
    if (!hwndFrame) {
        delete frame;
        return 0;
    }
    HostMakeFrame(frame, fcf, pszTitle);

    HWND hwndClient = 0;
    ClientWindow* client = nullptr;
    if (cls) {
        client = new ClientWindow;
        client->kind = WindowKind::Client;
        client->parent = client->owner = hwndFrame;
        client->id = FID_CLIENT;
        client->style = flClientStyle;
        client->proc = cls->proc;
        client->classStyle = cls->style;
        hwndClient = AddWindow(client);
        if (!hwndClient) {
            delete client;
            DestroyTree(hwndFrame, false);
            return 0;
        }
        {
            std::lock_guard<std::mutex> g(windowLock);
            clients.push_back(client);
        }
        HostMakeClient(client, frame);
        frame->client = hwndClient;
    }
    if (fcf & FCF_MENU) {
        if (auto* menu = static_cast<const MENUTEMPLATE*>(FindResource(hmod, RT_MENU, idResources, nullptr))) {
            HostSetFrameMenu(frame, menu, hwndClient ? hwndClient : hwndFrame);
            auto* rec = new Window;
            rec->kind = WindowKind::Menu;
            rec->parent = rec->owner = hwndFrame;
            rec->id = FID_MENU;
            rec->proc = MenuProc;
            if (!AddWindow(rec)) delete rec;
        }
    }
    if (fcf & FCF_ICON) HostSetFrameIcon(frame, hmod, idResources);
    if (phwndClient) *phwndClient = hwndClient;

    // The client's creation runs before anything is shown; a refusal
    // leaves nothing behind (and no WM_DESTROY: the window never existed).
    if (hwndClient && WinSendMsg(hwndClient, WM_CREATE, MPVOID, MPVOID) != 0) {
        if (FindWindow(hwndFrame)) DestroyTree(hwndFrame, false);
        if (phwndClient) *phwndClient = 0;
        return 0;
    }
    if (!FindWindow(hwndFrame)) return 0;

    // With the shell position the frame fills the screen's available area,
    // so the client shows an image as large as a maximised one's; without
    // it the host places a smaller frame. The client keeps the keyboard
    // focus while its frame is active.
    HostShowFrame(frame, client, (flStyle & WS_VISIBLE) != 0, (fcf & FCF_SHELLPOSITION) != 0);
    return hwndFrame;
}

BOOL WinDestroyWindow(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (!w || !IsGuiThread() || w->thread != std::this_thread::get_id()) return FALSE;
    DestroyTree(hwnd, true);
    return TRUE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM /*mp1*/, MPARAM /*mp2*/) {
    switch (msg) {
    case WM_CLOSE:
        if (Window* w = FindWindow(hwnd)) PostToThread(w->thread, QMSG{0, WM_QUIT, 0, 0, MessageTime(), {0, 0}});
        return 0;
    case WM_PAINT:
        // Nothing to draw: the area counts as painted.
        if (ClientWindow* c = FindClient(hwnd)) {
            std::lock_guard<std::mutex> g(windowLock);
            c->update = Region();
        }
        return 0;
    }
    return 0;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL /*fIncludeChildren*/) {
    std::thread::id owner;
    {
        std::lock_guard<std::mutex> g(windowLock);
        Window* w = FindWindow(hwnd);
        if (!w) return FALSE;
        ClientWindow* c = FindClient(hwnd);
        if (!c) {
            // A window the host paints itself (a dialog or an item).
            if (IsGuiThread()) HostRepaint(w);
            return TRUE;
        }
        const PelRect r = prcl ? ClipPelRect(*prcl, c->cx, c->cy) : PelRect{0, 0, int(c->cx), int(c->cy)};
        if (r.Empty()) return TRUE;
        c->update.Add(r);
        owner = c->thread;
    }
    // The window's thread makes the WM_PAINT when it next looks for a message.
    if (owner != std::this_thread::get_id()) HostWake();
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint) {
    if (!IsGuiThread() || !hps) return 0;
    ClientWindow* c = FindClient(hwnd);
    if (!c || FindClient(PsWindow(hps)) != c) return 0;
    Region image;
    PelRect bound;
    {
        std::lock_guard<std::mutex> g(windowLock);
        c->painting = c->update;
        c->hpsPainting = hps;
        image = ImageRegion(c->painting, c->cy);
        bound = c->painting.Bound();
    }
    if (!PsBeginPaint(hps, image)) {
        std::lock_guard<std::mutex> g(windowLock);
        c->painting = Region();
        c->hpsPainting = 0;
        return 0;
    }
    if (prclPaint) *prclPaint = RECTL{bound.x, bound.y, bound.Right(), bound.Bottom()};
    return hps;
}

BOOL WinEndPaint(HPS hps) {
    if (!IsGuiThread() || !hps) return FALSE;
    ClientWindow* c = FindClient(PsWindow(hps));
    if (!c || c->hpsPainting != hps) return FALSE;
    PsEndPaint(hps);
    std::lock_guard<std::mutex> g(windowLock);
    c->update.Subtract(c->painting);
    c->painting = Region();
    c->hpsPainting = 0;
    return TRUE;
}

HWND WinQueryWindow(HWND hwnd, LONG lCode) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    switch (lCode) {
    case QW_PARENT: return w->parent;
    case QW_OWNER: return w->owner;
    }
    return 0;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    if (!FindWindow(hwndParent)) return 0;
    HWND found = 0;
    windows.ForEach([&](HWND h, Window* w) {
        if (!found && w->parent == hwndParent && w->id == id) found = h;
    });
    return found;
}

BOOL WinSetFrameFullScreen(HWND hwndFrame, BOOL fFullScreen) {
    Window* w = FindWindow(hwndFrame);
    if (!IsGuiThread() || !w || w->kind != WindowKind::Frame) return FALSE;
    HostSetFullScreen(w, fFullScreen != FALSE);
    return TRUE;
}

BOOL WinQueryFrameFullScreen(HWND hwndFrame) {
    Window* w = FindWindow(hwndFrame);
    if (!w || w->kind != WindowKind::Frame) return FALSE;
    return HostIsFullScreen(w) ? TRUE : FALSE;
}
