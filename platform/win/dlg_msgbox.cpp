// Message boxes: caption, text, an OK button and the icon the style names,
// modal over their owner (a client window or a dialog) and run by the same
// nested loop as a dialog, so the program keeps painting and dispatching
// posted messages while one is open. Enter, Escape, the OK button and the
// host's close request all end it with MBID_OK.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "platform/win/dlg_internal.h"

namespace {

QMessageBox::Icon IconOf(ULONG flStyle) {
    switch (flStyle & 0x00F0) {
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    case MB_ICONHAND: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

using namespace plat;

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
    if (!qApp || !IsGuiThread()) return MBID_ERROR;

    // The host title is the owner's (the program's name in a task list);
    // the caption heads the box, above the text.
    QString caption = ToHost(pszCaption ? pszCaption : "");
    QString title = HostTitle(hwndOwner);
    auto* box = new QMessageBox(IconOf(flStyle), title.isEmpty() ? caption : title,
                                title.isEmpty() ? ToHost(pszText ? pszText : "") : caption,
                                QMessageBox::Ok, OwnerWidget(hwndOwner));
    QPointer<QMessageBox> guard = box;  // the owner may take it along when it goes
    box->setTextFormat(Qt::PlainText);
    if (!title.isEmpty()) box->setInformativeText(ToHost(pszText ? pszText : ""));
    box->setWindowModality(Qt::ApplicationModal);

    auto* rec = new MessageBoxWindow;
    rec->kind = WindowKind::MessageBox;
    rec->parent = hwndParent;
    rec->owner = hwndOwner;
    rec->id = idWindow;
    rec->style = flStyle;
    rec->widget = box;
    rec->text = pszText ? pszText : "";
    rec->caption = pszCaption ? pszCaption : "";
    ModalState state;
    rec->modal = &state;
    HWND hwnd = AddWindow(rec);
    if (!hwnd) {
        delete box;
        return MBID_ERROR;
    }

    // finished comes with every ending: the button, Enter, Escape, close.
    QObject::connect(box, &QDialog::finished, [&state] {
        state.result = MBID_OK;
        state.done = true;
    });
    QObject::connect(box, &QObject::destroyed, [&state] { state.done = true; });

    PushModal(hwnd);
    box->show();
    box->activateWindow();
    RunModalLoop(&state.done);
    PopModal(hwnd);

    // A WM_QUIT met in the loop ends it with the box still open.
    bool answered = state.done && state.result == MBID_OK;
    RemoveWindow(hwnd);
    if (guard) {
        guard->hide();
        delete guard.data();
    }
    ReactivateOwner(hwndOwner);
    return answered ? MBID_OK : MBID_ERROR;
}
