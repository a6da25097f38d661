// The standard file dialog: the host's own file dialog (not the desktop's
// native one, so that it behaves alike everywhere), modal over its owner
// and run by the same nested loop as a dialog, so the program keeps
// painting and dispatching posted messages while it is open.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <cstring>

#include "platform/win/dlg_internal.h"

using namespace plat;

namespace {

// The host's file dialog keeps its folders and history in the user's
// settings file; the program keeps nothing from one run to the next, so
// the host's settings are put where no file can be made.
void ForgetSettings() {
    static const bool done = [] {
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
}

}  // namespace

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild) {
    if (!pfild || pfild->cbSize < sizeof(FILEDLG) || !qApp || !IsGuiThread()) return 0;
    pfild->lReturn = DID_CANCEL;
    const bool save = (pfild->fl & FDS_SAVEAS_DIALOG) != 0;

    QString proposed = QString::fromLocal8Bit(pfild->szFullFile, int(strnlen(pfild->szFullFile, CCHMAXPATH)));
    if (!proposed.contains(QLatin1Char('/'))) proposed = QDir::home().filePath(proposed);
    QFileInfo info(proposed);

    ForgetSettings();
    auto* dialog = new QFileDialog(OwnerWidget(hwndOwner));
    QPointer<QFileDialog> guard = dialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
    dialog->setWindowTitle(pfild->pszTitle ? ToHost(pfild->pszTitle) : HostTitle(hwndOwner));
    dialog->setWindowModality(Qt::ApplicationModal);

    auto* rec = new FileDialogWindow;
    rec->kind = WindowKind::FileDialog;
    rec->parent = hwndParent;
    rec->owner = hwndOwner;
    rec->widget = dialog;
    ModalState state;
    rec->modal = &state;
    HWND hwnd = AddWindow(rec);
    if (!hwnd) {
        delete dialog;
        return 0;
    }

    QObject::connect(dialog, &QDialog::finished, [&state](int result) {
        state.result = result == QDialog::Accepted ? DID_OK : DID_CANCEL;
        state.done = true;
    });
    QObject::connect(dialog, &QObject::destroyed, [&state] { state.done = true; });

    PushModal(hwnd);
    dialog->show();
    dialog->activateWindow();
    RunModalLoop(&state.done);
    PopModal(hwnd);

    if (guard && state.done && state.result == DID_OK) {
        QStringList files = guard->selectedFiles();
        QByteArray path = files.isEmpty() ? QByteArray() : files.first().toLocal8Bit();
        if (!path.isEmpty() && size_t(path.size()) < CCHMAXPATH) {
            std::memcpy(pfild->szFullFile, path.constData(), size_t(path.size()) + 1);
            pfild->lReturn = DID_OK;
        }
    }
    RemoveWindow(hwnd);
    if (guard) {
        guard->hide();
        delete guard.data();
    }
    ReactivateOwner(hwndOwner);
    return hwnd;
}
