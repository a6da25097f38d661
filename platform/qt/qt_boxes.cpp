// The host side of message boxes and the file dialog (win_host.h): the
// host's own boxes, over the owner's top-level widget.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include "platform/qt/qt_widgets.h"
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"

namespace plat {
namespace {

// The program's texts are UTF-8 (paths among them).
QString ToHost(const char* psz) { return QString::fromUtf8(psz); }

QMessageBox::Icon IconOf(ULONG flStyle) {
    switch (flStyle & 0x00F0) {
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    case MB_ICONHAND: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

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

void HostMakeMessageBox(MessageBoxWindow* rec, PCSZ pszText, PCSZ pszCaption, ModalState* state) {
    // The host title is the owner's (the program's name in a task list);
    // the caption heads the box, above the text.
    QString caption = ToHost(pszCaption ? pszCaption : "");
    QString title = OwnerTitle(rec->owner);
    auto* box = new QMessageBox(IconOf(rec->style), title.isEmpty() ? caption : title,
                                title.isEmpty() ? ToHost(pszText ? pszText : "") : caption,
                                QMessageBox::Ok, OwnerWidget(rec->owner));
    box->setTextFormat(Qt::PlainText);
    if (!title.isEmpty()) box->setInformativeText(ToHost(pszText ? pszText : ""));
    const bool fYesNo = (rec->style & 0x000F) == MB_YESNO;
    if (fYesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    // finished comes with every ending: the button, Enter, Escape, close.
    QObject::connect(box, &QDialog::finished, [state, box, fYesNo] {
        state->result = !fYesNo ? MBID_OK
                        : box->clickedButton() == box->button(QMessageBox::Yes) ? MBID_YES
                                                                               : MBID_NO;
        state->done = true;
    });
    SetWidget(rec, box);
}

void HostMakeFileDialog(FileDialogWindow* rec, bool save, const char* file, PCSZ pszTitle, ModalState* state) {
    QString proposed = QString::fromUtf8(file);
    if (!proposed.contains(QLatin1Char('/'))) proposed = QDir::home().filePath(proposed);
    QFileInfo info(proposed);

    ForgetSettings();
    auto* dialog = new QFileDialog(OwnerWidget(rec->owner));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
    dialog->setWindowTitle(pszTitle ? ToHost(pszTitle) : OwnerTitle(rec->owner));
    QObject::connect(dialog, &QDialog::finished, [state](int result) {
        state->result = result == QDialog::Accepted ? DID_OK : DID_CANCEL;
        state->done = true;
    });
    SetWidget(rec, dialog);
}

std::string HostChosenFile(const FileDialogWindow* rec) {
    auto* dialog = qobject_cast<QFileDialog*>(WidgetOf(rec));
    if (!dialog) return std::string();
    QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toUtf8().toStdString();
}

}  // namespace plat
