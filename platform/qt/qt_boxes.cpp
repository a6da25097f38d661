// The host side of message boxes and the file dialog (win_host.h): the
// host's own boxes, over the owner's top-level widget. A message box is
// made wide enough for its title bar to show the title whole.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSettings>
#include <QSpacerItem>
#include <QStyle>

#include "platform/qt/qt_widgets.h"
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"
#include "platform/win/win_records.h"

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

// Alt+F4 typed into a message box (where no window manager takes that key
// for its close) is the close request of the frame the box is over, as
// the key is over the frame.
class CloseKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F4 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
        if (HWND frame = FrameUnder(qobject_cast<QWidget*>(watched))) FrameCloseRequested(frame);
        return true;
    }
};

// The least width of a window whose title bar shows title whole: the text
// in a bold version of the host's font (window managers often draw titles
// bold), the window manager's icon and three buttons, a title bar's height
// each, and a margin at either end.
int TitleBarWidth(const QString& title, const QWidget* window) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int cyBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QFontMetrics(bold).horizontalAdvance(title) + 4 * cyBar + 2 * 8;
}

// The host's box sizes itself to its layout's least width when it is shown
// (its own minimum width is overridden); a spacer as wide as the title bar
// needs, across the layout's last row, makes that width enough for it.
void FitTitle(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) return;
    const int cx = TitleBarWidth(box->windowTitle(), box);
    grid->addItem(new QSpacerItem(cx, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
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
    FitTitle(box);
    box->installEventFilter(new CloseKey(box));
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
    // A name typed without an extension takes the proposed name's (the
    // dialog asks before it replaces a file under the name so made).
    if (save && !info.suffix().isEmpty()) dialog->setDefaultSuffix(info.suffix());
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
