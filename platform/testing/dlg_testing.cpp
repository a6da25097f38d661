// Test hooks for dialogs and message boxes: find the open modal window and
// act on it with real host input events. The events go to the host window
// (not straight to a widget), so the host delivers them as it delivers the
// user's: to the widget under the pointer or to the focus widget, through
// its modality rules, focus-on-click and key propagation.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include "platform/qt/qt_widgets.h"
#include "platform/win/dlg_internal.h"
#include "platform/testing/testing.h"

namespace {

using namespace plat;

// A button-1 click at the centre of w (for a radio button: of its
// indicator and text, where the host takes clicks).
void ClickWidget(QWidget* w) {
    QPoint local = w->rect().center();
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(radio);
        opt.text = radio->text();
        opt.icon = radio->icon();
        opt.iconSize = radio->iconSize();
        QRect r = radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, radio);
        if (r.isValid()) local = r.center();
    }
    QWidget* top = w->window();
    QWindow* win = top->windowHandle();
    QPointF inWindow = w->mapTo(top, local);
    QPointF global = w->mapToGlobal(local);
    QObject* target = win ? static_cast<QObject*>(win) : static_cast<QObject*>(w);
    QPointF pos = win ? inWindow : QPointF(local);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Where keys go: the open modal window (which the host keeps active and
// which alone takes input), else the host's focus window.
QObject* KeyTarget() {
    if (HWND h = InnermostModal())
        if (Window* w = FindWindow(h); w && WidgetOf(w) && WidgetOf(w)->windowHandle())
            return WidgetOf(w)->windowHandle();
    if (QWindow* win = QGuiApplication::focusWindow()) return win;
    return QApplication::focusWidget();
}

void SendKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
    QObject* target = KeyTarget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    // The press may have closed the window; the release goes where the focus is now.
    target = KeyTarget();
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &release);
}

}  // namespace

namespace ptest {

HWND ActiveModal() { return InnermostModal(); }

bool QueryMessageBox(HWND hwnd, MessageBoxInfo* info) {
    MessageBoxWindow* m = FindMessageBox(hwnd);
    if (!m) return false;
    if (info) {
        info->text = m->text;
        info->caption = m->caption;
        info->style = m->style;
        info->owner = m->owner;
    }
    return true;
}

bool MessageBoxTitleRoom(HWND hwnd, int* pcxBox, int* pcxTitle, int* pcyTitleBar) {
    MessageBoxWindow* m = FindMessageBox(hwnd);
    auto* box = m ? qobject_cast<QMessageBox*>(WidgetOf(m)) : nullptr;
    if (!box) return false;
    *pcxBox = box->frameGeometry().width();
    *pcxTitle = QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle());
    *pcyTitleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return true;
}

void CloseMessageBox(HWND hwnd) {
    MessageBoxWindow* m = FindMessageBox(hwnd);
    auto* box = m ? qobject_cast<QMessageBox*>(WidgetOf(m)) : nullptr;
    if (!box) return;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ClickWidget(ok);
}

void AnswerMessageBox(HWND hwnd, bool fYes) {
    MessageBoxWindow* m = FindMessageBox(hwnd);
    auto* box = m ? qobject_cast<QMessageBox*>(WidgetOf(m)) : nullptr;
    if (!box) return;
    if (QAbstractButton* b = box->button(fYes ? QMessageBox::Yes : QMessageBox::No)) ClickWidget(b);
}

bool AnswerHostQuestion(bool fYes) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    QAbstractButton* b = box->button(fYes ? QMessageBox::Yes : QMessageBox::No);
    if (!b) return false;
    ClickWidget(b);
    return true;
}

std::string ShownMessageBoxText(HWND hwnd) {
    MessageBoxWindow* m = FindMessageBox(hwnd);
    auto* box = m ? qobject_cast<QMessageBox*>(WidgetOf(m)) : nullptr;
    if (!box) return std::string();
    const QString text = box->informativeText().isEmpty() ? box->text() : box->informativeText();
    return text.toUtf8().toStdString();
}

void ClickItem(HWND hwndDlg, ULONG idItem) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (it && WidgetOf(it)) ClickWidget(WidgetOf(it));
}

void PressKey(Key key) {
    switch (key) {
    case Key::Enter: SendKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); break;
    case Key::Escape: SendKey(Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B))); break;
    case Key::Tab: SendKey(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")); break;
    case Key::BackTab: SendKey(Qt::Key_Backtab, Qt::ShiftModifier, QString()); break;
    case Key::Up: SendKey(Qt::Key_Up, Qt::NoModifier, QString()); break;
    case Key::Down: SendKey(Qt::Key_Down, Qt::NoModifier, QString()); break;
    case Key::Left: SendKey(Qt::Key_Left, Qt::NoModifier, QString()); break;
    case Key::Right: SendKey(Qt::Key_Right, Qt::NoModifier, QString()); break;
    case Key::Space: SendKey(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); break;
    case Key::Backspace: SendKey(Qt::Key_Backspace, Qt::NoModifier, QString(QChar(0x08))); break;
    case Key::Home: SendKey(Qt::Key_Home, Qt::NoModifier, QString()); break;
    case Key::End: SendKey(Qt::Key_End, Qt::NoModifier, QString()); break;
    case Key::Delete: SendKey(Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F))); break;
    case Key::A: SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); break;
    case Key::X: SendKey(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); break;
    case Key::AltF4: SendKey(Qt::Key_F4, Qt::AltModifier, QString()); break;
    }
}

void TypeText(const std::string& text) {
    for (char c : text) {
        uchar u = uchar(c);
        int key;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        if (u >= 'a' && u <= 'z') {
            key = Qt::Key_A + (u - 'a');
        } else if (u >= 'A' && u <= 'Z') {
            key = Qt::Key_A + (u - 'A');
            mods = Qt::ShiftModifier;
        } else {
            key = u;  // the host's key codes of the other printable characters are their codes
        }
        SendKey(key, mods, QString(QChar(u)));
    }
}

void ReplaceItemText(HWND hwndDlg, ULONG idItem, const std::string& text) {
    ClickItem(hwndDlg, idItem);
    SendKey(Qt::Key_A, Qt::ControlModifier, QString());  // select all
    PressKey(Key::Delete);
    TypeText(text);
}

}  // namespace ptest
