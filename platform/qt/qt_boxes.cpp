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
#include <QWheelEvent>
#include <QWindow>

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

// The top-level widget an event sent to watched is for (a widget, or the
// host window of a top-level widget), or nullptr.
QWidget* TopLevelOf(QObject* watched) {
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window();
    if (auto* window = qobject_cast<QWindow*>(watched))
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
    return nullptr;
}

// The keys that move or zoom the view; the box does nothing with them.
bool IsNavigationKey(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_Plus:
    case Qt::Key_Minus: return true;
    }
    return false;
}

// While a box that only informs is the innermost modal window, the first
// wheel turn over the box or its owner's window, or a navigation key typed
// into the box, ends it as its OK would and goes on to the owner as the
// message it would have made without the box: the user who turns the
// wheel or presses an arrow means the picture, not the notice. Installed
// on the application object, as the host drops the owner's wheel events
// before they reach its windows; only a client owner takes them.
class InformingBoxInput : public QObject {
public:
    InformingBoxInput(QMessageBox* box, MessageBoxWindow* rec) : QObject(box), box_(box), rec_(rec) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::KeyPress) return false;
        QWidget* top = TopLevelOf(watched);
        if (!top) return false;
        auto* client = qobject_cast<ClientWidget*>(WidgetOf(FindWindow(rec_->owner)));
        if (!client) return false;
        if (type == QEvent::Wheel) {
            if (top != box_ && top != client->window()) return false;
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().isNull() || !EndInformingBox(rec_)) return false;
            client->PostWheel(client->mapFromGlobal(wheel->globalPosition()), wheel);
            return true;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (top != box_ || !IsNavigationKey(key) || !EndInformingBox(rec_)) return false;
        CharMsg m = KeyCharMsg(key, false);
        WinPostMsg(rec_->owner, WM_CHAR, m.mp1, m.mp2);
        return true;
    }

private:
    QMessageBox* box_;
    MessageBoxWindow* rec_;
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
    EnsureApplication();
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
    if (OnlyInforms(rec)) qApp->installEventFilter(new InformingBoxInput(box, rec));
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
    EnsureApplication();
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
