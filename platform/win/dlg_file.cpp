// The standard file dialog: the host's own file dialog (not the desktop's
// native one, so that it behaves alike everywhere), modal over its owner
// and run by the same nested loop as a dialog, so the program keeps
// painting and dispatching posted messages while it is open.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"

using namespace plat;

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild) {
    if (!pfild || pfild->cbSize < sizeof(FILEDLG) || !HostReady() || !IsGuiThread()) return 0;
    pfild->lReturn = DID_CANCEL;
    const bool save = (pfild->fl & FDS_SAVEAS_DIALOG) != 0;
    const std::string proposed(pfild->szFullFile, strnlen(pfild->szFullFile, CCHMAXPATH));

    auto* rec = new FileDialogWindow;
    rec->kind = WindowKind::FileDialog;
    rec->parent = hwndParent;
    rec->owner = hwndOwner;
    ModalState state;
    rec->modal = &state;
    HostMakeFileDialog(rec, save, proposed.c_str(), pfild->pszTitle, &state);
    HWND hwnd = AddWindow(rec);
    if (!hwnd) {
        HostDestroyWidget(rec);
        delete rec;
        return 0;
    }
    HostEndOnDeletion(rec, &state);

    PushModal(hwnd);
    HostShowModal(rec);
    RunModalLoop(&state.done);
    PopModal(hwnd);

    std::string tooLong;
    if (state.done && state.result == DID_OK) {
        const std::string path = HostChosenFile(rec);
        if (path.size() >= CCHMAXPATH) {
            char sz[200];
            std::snprintf(sz, sizeof sz,
                          "The name chosen is %zu bytes long; a file name can have at most %lu.",
                          path.size(), static_cast<unsigned long>(CCHMAXPATH - 1));
            tooLong = sz;
        } else if (!path.empty()) {
            std::memcpy(pfild->szFullFile, path.c_str(), path.size() + 1);
            pfild->lReturn = DID_OK;
        }
    }
    HostDestroyWidget(rec);
    RemoveWindow(hwnd);
    ReactivateOwner(hwndOwner);
    // A choice that cannot be used is not dropped without a word.
    if (!tooLong.empty())
        WinMessageBox(HWND_DESKTOP, hwndOwner, tooLong.c_str(), pfild->pszTitle, 0,
                      MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    return hwnd;
}
