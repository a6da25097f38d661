// The host side of frame and client windows (win_host.h): their widgets,
// the client's retained surface, the frame's menu bar and icon.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include "platform/qt/qt_widgets.h"
#include "platform/win/win_host.h"
#include "platform/win/win_records.h"

#include <vector>

namespace plat {

// Builds the widgets behind frame and client windows and applies menu, icon, focus and full screen
// requests to them. Each widget is stored on its window record with SetWidget and found again
// through WidgetOf. The frame's widget has to exist before HostMakeClient runs, or the client is
// not put into it. The client's surface hangs on the client record, not on the widget, so
// HostDestroyWidget only detaches it and HostDeleteSurface frees it.
void HostMakeFrame(Window* frame, ULONG fcf, PCSZ pszTitle) {
    EnsureApplication();
    auto* widget = new FrameWidget(frame->hwnd, fcf);
    if (pszTitle) widget->setWindowTitle(QString::fromLatin1(pszTitle));
    SetWidget(frame, widget);
}

void HostMakeClient(ClientWindow* client, Window* frame) {
    EnsureApplication();
    auto* surface = new ClientSurface;
    client->surface = surface;
    auto* widget = new ClientWidget(client->hwnd, surface);
    SetWidget(client, widget);
    if (auto* fw = qobject_cast<FrameWidget*>(WidgetOf(frame))) fw->SetClient(widget, client->hwnd);
}

void HostSetFrameMenu(Window* frame, const MENUTEMPLATE* menu, HWND hwndTarget) {
    if (auto* fw = qobject_cast<FrameWidget*>(WidgetOf(frame))) fw->SetMenu(BuildMenuBar(menu, hwndTarget));
}

QPixmap IconPixmap(HMODULE hmod, ULONG id) {
    IconPels icon;
    if (!FindIcon(hmod, id, &icon)) return QPixmap();
    // The image borrows icon.argb, a local buffer whose rows are cx * 4 bytes with no padding.
    QImage image(reinterpret_cast<const uchar*>(icon.argb.data()), icon.cx, icon.cy,
                 qsizetype(icon.cx) * 4, QImage::Format_ARGB32);
    return QPixmap::fromImage(image);  // a deep copy
}

void HostSetFrameIcon(Window* frame, HMODULE hmod, ULONG id) {
    QPixmap icon = IconPixmap(hmod, id);
    // An icon that is not found leaves the frame's present one in place.
    if (!icon.isNull() && WidgetOf(frame)) WidgetOf(frame)->setWindowIcon(QIcon(icon));
}

// Calls fn on each command of the frame's menu with the id (in submenus
// too with fSubmenus); false when there is none.
template <class Fn>
static bool ForMenuItem(Window* frame, USHORT id, bool fSubmenus, Fn fn) {
    auto* fw = qobject_cast<FrameWidget*>(WidgetOf(frame));
    if (!fw || !fw->Menu()) return false;
    bool found = false;
    // The containers still to be searched, beginning with the menu bar. Without fSubmenus nothing
    // is added, so just the bar's own actions are tried.
    std::vector<QWidget*> open{fw->Menu()};
    while (!open.empty()) {
        QWidget* container = open.back();
        open.pop_back();
        for (QAction* a : container->actions()) {
            // An action that opens a submenu is never matched by its id, only searched or skipped.
            if (QMenu* sub = a->menu()) {
                if (fSubmenus) open.push_back(sub);
            } else if (!a->isSeparator() && a->data().toUInt() == id) {
                // The search goes on after a match, so duplicates of an id are all changed.
                fn(a);
                found = true;
            }
        }
    }
    return found;
}

bool HostEnableMenuItem(Window* frame, USHORT id, bool fSubmenus, bool fEnable) {
    return ForMenuItem(frame, id, fSubmenus, [&](QAction* a) { a->setEnabled(fEnable); });
}

bool HostCheckMenuItem(Window* frame, USHORT id, bool fSubmenus, bool fCheck) {
    return ForMenuItem(frame, id, fSubmenus, [&](QAction* a) {
        // A mark shows only on a checkable action; the action stays checkable after it is
        // unchecked.
        a->setCheckable(true);
        a->setChecked(fCheck);
    });
}

void HostShowFrame(Window* frame, Window* client, bool fShow, bool fShellPosition) {
    if (QWidget* widget = WidgetOf(frame)) {
        QRect geometry = DefaultFrameGeometry();
        if (fShellPosition) {
            widget->resize(geometry.size());
            widget->move(geometry.topLeft());
        } else {
            // Size only, the position being left alone: a default of 1200 by 900 gives 800 by 600.
            widget->resize(geometry.width() * 2 / 3, geometry.height() * 2 / 3);
        }
        if (fShow) {
            widget->show();
            widget->activateWindow();
        }
    }
    // The client gets the focus even when fShow is false, so that it has it once the frame is
    // shown.
    if (client && WidgetOf(client)) WidgetOf(client)->setFocus(Qt::ActiveWindowFocusReason);
}

void HostDestroyWidget(Window* w) {
    QWidget* widget = WidgetOf(w);
    // Detached before the delete, since the surface outlives the widget.
    if (auto* cw = qobject_cast<ClientWidget*>(widget)) cw->DetachSurface();
    if (widget) {
        widget->hide();
        delete widget;
    }
}

void HostDeleteSurface(ClientWindow* client) {
    // A widget that is still alive must let go of the surface before it is freed.
    if (auto* cw = qobject_cast<ClientWidget*>(WidgetOf(client))) cw->DetachSurface();
    delete static_cast<ClientSurface*>(client->surface);
    client->surface = nullptr;
}

void HostResizeSurface(ClientWindow* client, LONG cx, LONG cy) {
    // Needs the surface HostMakeClient made: the pointer is not checked here.
    static_cast<ClientSurface*>(client->surface)->Resize(cx, cy);
}

// Either call also shows a hidden frame, and showNormal drops a maximised state as well.
void HostSetFullScreen(Window* frame, bool fFullScreen) {
    QWidget* widget = WidgetOf(frame);
    if (!widget) return;
    if (fFullScreen)
        widget->showFullScreen();
    else
        widget->showNormal();
}

bool HostIsFullScreen(Window* frame) {
    QWidget* widget = WidgetOf(frame);
    return widget && widget->isFullScreen();
}

}  // namespace plat
