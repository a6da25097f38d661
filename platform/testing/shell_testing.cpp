// Test hooks for the keyboard shortcuts, the wheel, the frame's place on
// the desktop, host titles, the file dialog, the clipboard and the room of
// entry fields. Input goes through the host's own entry points, so
// shortcuts, routing to the widget under the pointer and focus are the
// host's real ones.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>

#include "platform/win/dlg_internal.h"
#include "platform/testing/testing.h"
#include "platform/qt/qt_widgets.h"
#include "platform/win/win_host.h"
#include "platform/win/win_records.h"

// Declared by hand because no public Qt header offers it; the signature must match the exported
// symbol or the link fails.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k,
                                    Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

using namespace plat;

namespace {

// Null for an unknown handle, another kind of window or a widget that is no QFileDialog, so
// callers need only one check.
QFileDialog* FileDialogOf(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && w->kind == WindowKind::FileDialog ? qobject_cast<QFileDialog*>(WidgetOf(w))
                                                   : nullptr;
}

}  // namespace

namespace ptest {

void PressKeysToFrame(HWND hwndFrame, const std::string& combo) {
    Window* w = FindWindow(hwndFrame);
    QWindow* window = w && WidgetOf(w) ? WidgetOf(w)->windowHandle() : nullptr;
    if (!window) return;
    // PortableText reads "Ctrl" and "Alt" the same way in every locale.
    QKeySequence seq(QString::fromStdString(combo), QKeySequence::PortableText);
    // seq[0] below needs at least one chord. Of a combo with several, only the first is sent.
    if (seq.isEmpty()) return;
    QKeyCombination kc = seq[0];
    int key = int(kc.key());
    Qt::KeyboardModifiers mods = kc.keyboardModifiers();
    QString text;
    // The upper bound leaves out keys that type nothing: "+" is 0x2B and gets the text "+", while
    // Home lies far above 0x7F and keeps an empty text.
    if (key >= 0x20 && key < 0x7F && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        text = QString(QChar(key)).toLower();
    else if (key >= Qt::Key_A && key <= Qt::Key_Z && mods == Qt::ControlModifier)
        text = QString(QChar(key - Qt::Key_A + 1));  // as the keyboard gives it
    // This entry point tries the shortcuts before the focus widget gets the key; a plain sendEvent
    // to the window would skip them.
    qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, text, false, 1);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, text, false, 1);
}

void WheelAt(HWND hwndClient, LONG x, LONG y, int notches) {
    ClientWindow* c = FindClient(hwndClient);
    auto* client = c ? qobject_cast<ClientWidget*>(WidgetOf(c)) : nullptr;
    if (!client) return;
    QWidget* top = client->window();
    QWindow* window = top->windowHandle();
    if (!window) return;
    // The event goes to the host window, so the position must be relative to the top-level widget
    // and not to the client.
    QPointF local = client->mapTo(top, client->PositionOf(x, y));
    QPointF global = top->mapToGlobal(local);
    // The sign goes into the step and the count into the loop: -3 sends three events of
    // -WHEEL_DELTA each, and 0 sends none.
    int step = notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        QWheelEvent e(local, global, QPoint(), QPoint(0, step), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &e);
    }
}

RECTL FrameRect(HWND hwndFrame) {
    Window* w = FindWindow(hwndFrame);
    if (!w || !WidgetOf(w)) return RECTL{0, 0, 0, 0};
    QRect r = WidgetOf(w)->frameGeometry();
    // QRect::right() is left + width - 1. The added 1 makes the edges exclusive: left 10 and width
    // 100 give 110, so right minus left is the width.
    return RECTL{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

RECTL InnerRect(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (!w || !WidgetOf(w)) return RECTL{0, 0, 0, 0};
    QRect r = WidgetOf(w)->geometry();
    return RECTL{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

SIZEL DialogUnitsInPixels(HWND hwndDlg, LONG cx, LONG cy) {
    const Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg) return SIZEL{0, 0};
    return SIZEL{dlg->units.X(int(cx)), dlg->units.Y(int(cy))};
}

bool IsActive(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && WidgetOf(w) && WidgetOf(w)->isActiveWindow();
}

void ActivateFrame(HWND hwndFrame) {
    Window* w = FindWindow(hwndFrame);
    QWidget* widget = w ? WidgetOf(w) : nullptr;
    if (!widget) return;
    widget->activateWindow();
    // Activation arrives as a host event, so events are polled until it shows. After two seconds
    // the function returns without it; a caller that depends on it can check IsActive.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!widget->isActiveWindow() && std::chrono::steady_clock::now() < deadline) HostPollEvents();
}

std::string HostTitle(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && WidgetOf(w) ? WidgetOf(w)->windowTitle().toStdString() : std::string();
}

bool QueryFileDialog(HWND hwnd, FileDialogInfo* info) {
    QFileDialog* dialog = FileDialogOf(hwnd);
    if (!dialog) return false;
    if (info) {
        info->folder = dialog->directory().absolutePath().toStdString();
        // The object name of the line edit inside Qt's own dialog. A dialog without that child
        // reports an empty file name, still with success.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        info->fileName = name ? name->text().toStdString() : std::string();
        info->title = dialog->windowTitle().toStdString();
    }
    return true;
}

void AnswerFileDialog(HWND hwnd, const std::string& path) {
    QFileDialog* dialog = FileDialogOf(hwnd);
    auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) return;
    name->setFocus(Qt::OtherFocusReason);
    name->setText(QString::fromStdString(path));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent returns only after the dialog has handled Enter. A question it asks meanwhile,
    // such as whether to replace a file, runs inside this call, so its answer must be scheduled
    // beforehand.
    QCoreApplication::sendEvent(name, &press);
}

bool ClipboardImage(LONG* pcx, LONG* pcy, std::vector<ULONG>* pels) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QImage image = clipboard ? clipboard->image() : QImage();
    if (image.isNull()) return false;
    // The cast to QRgb below relies on this format's 32 bits per pel.
    image = image.convertToFormat(QImage::Format_RGB32);
    *pcx = image.width();
    *pcy = image.height();
    pels->clear();
    pels->reserve(std::size_t(image.width()) * std::size_t(image.height()));
    // Image rows run top-down, so starting at the last one puts the lower-left pel first: pel (x,
    // y) ends up at index y * width + x.
    for (int r = image.height() - 1; r >= 0; --r) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        for (int x = 0; x < image.width(); ++x) pels->push_back(ULONG(line[x]) & 0xFFFFFF);
    }
    return true;
}

bool ItemTextRoom(HWND hwndDlg, ULONG idItem, int* pcxText, int* pcxRoom) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    auto* edit = it ? qobject_cast<QLineEdit*>(WidgetOf(it)) : nullptr;
    if (!edit) return false;
    // What the host's line edit gives its text: the contents less the
    // text margins, the style's frame and its fixed inner margin of 2.
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    // initFrom leaves lineWidth unset, and the style takes the frame's width from it; a field
    // without a frame must pass 0.
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    QMargins m = edit->textMargins();
    *pcxRoom = r.width() - m.left() - m.right() - 2 * 2;
    *pcxText = edit->fontMetrics().horizontalAdvance(edit->text());
    return true;
}

std::string ItemSelectedText(HWND hwndDlg, ULONG idItem) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    auto* edit = it ? qobject_cast<QLineEdit*>(WidgetOf(it)) : nullptr;
    // Empty both when nothing is selected and when the item is no entry field.
    return edit ? edit->selectedText().toStdString() : std::string();
}

ULONG ItemPicturePel(HWND hwndDlg, ULONG idItem, LONG x, LONG y) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    auto* label = it && it->picture ? qobject_cast<QLabel*>(WidgetOf(it)) : nullptr;
    if (!label) return 0xFFFFFFFF;
    QImage image = label->pixmap().toImage();
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFF;
    // With height 16, y = 0 reads image row 15. Clearing the alpha byte keeps every real pel
    // distinct from the 0xFFFFFFFF returned on failure.
    return ULONG(image.pixel(int(x), image.height() - 1 - int(y)) & 0x00FFFFFFu);
}

}  // namespace ptest
