// The host side of dialog items (win_host.h): their texts, checks,
// selections and limits, and what the keyboard rules ask of them.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <algorithm>

#include "platform/core/mnemonic.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_widgets.h"
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"

namespace plat {
namespace {

// Reads and changes the widgets HostMakeItem made for dialog items. Each function casts the item's
// widget to the kind it can serve, and most return false when it is another kind. Texts cross as
// Latin-1 and end at the first NUL on the way in.
QString ToHost(const std::string& s) { return QString::fromLatin1(s.c_str()); }

}  // namespace

// Visibility is asked relative to the dialog's frame, so items count before the dialog itself is
// shown.
bool HostCanTakeFocus(const DialogItem* it) {
    QWidget* w = WidgetOf(it);
    QWidget* frame = WidgetOf(FindWindow(it->parent));
    return w && w->isEnabled() && w->isVisibleTo(frame) && w->focusPolicy() != Qt::NoFocus;
}

bool HostItemChecked(const DialogItem* it) {
    auto* b = qobject_cast<QAbstractButton*>(WidgetOf(it));
    return b && b->isChecked();
}

bool HostItemText(const DialogItem* it, std::string* text) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(it));
    // False leaves *text untouched.
    if (!edit) return false;
    *text = edit->text().toLatin1().toStdString();
    return true;
}

// A changed text in an entry field also sends EN_CHANGE to the dialog, through the connection
// HostMakeItem made.
void HostSetItemText(DialogItem* it, const std::string& text) {
    QWidget* w = WidgetOf(it);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(ToHost(text));  // cut to the field's limit
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(ToHost(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(ToHost(MnemonicText(text)));
}

// Setting the check by program emits no clicked signal, so the dialog gets no BN_CLICKED. *was is
// filled only when the result is true.
bool HostSetItemCheck(DialogItem* it, bool check, bool* was) {
    auto* b = qobject_cast<QRadioButton*>(WidgetOf(it));
    if (!b) return false;
    *was = b->isChecked();
    if (check) {
        b->setChecked(true);
    } else if (*was) {
        // An exclusive set refuses to lose its checked button, so
        // unchecking lifts the exclusion for a moment.
        QButtonGroup* radios = b->group();
        bool exclusive = radios && radios->exclusive();
        if (exclusive) radios->setExclusive(false);
        b->setChecked(false);
        if (exclusive) radios->setExclusive(true);
    }
    return true;
}

bool HostSetItemSelection(DialogItem* it, int first, int last) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(it));
    if (!edit) return false;
    int n = int(edit->text().size());
    first = std::min(first, n);
    last = std::min(last, n);
    // With five characters, 2 to 100 selects three from position 2. A last before first gives
    // length 0, as the host would take a negative length as a selection to the left.
    edit->setSelection(first, std::max(0, last - first));
    return true;
}

bool HostSetItemLimit(DialogItem* it, int cch) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(it));
    if (!edit) return false;
    // A longer text already in the field is cut at once.
    edit->setMaxLength(cch);
    return true;
}

bool HostSetItemPicture(DialogItem* it, const PelImage* image) {
    auto* label = qobject_cast<QLabel*>(WidgetOf(it));
    // Only SS_BITMAP items have picture set, so icons and text labels are refused.
    if (!label || !it->picture) return false;
    if (!image || image->width <= 0 || image->height <= 0) {
        label->setPixmap(QPixmap());
        return true;
    }
    // The cast only satisfies PelArea's pointer type; the pels are just read.
    PelArea pels{image->width, image->height, image->Stride(), const_cast<gfx::Pixel*>(image->pels.data())};
    // The copy frees the label from the caller's pels, which ImageOf merely wraps.
    label->setPixmap(QPixmap::fromImage(ImageOf(pels).copy()));
    return true;
}

bool HostClickButton(DialogItem* it) {
    auto* b = qobject_cast<QAbstractButton*>(WidgetOf(it));
    if (!b || !b->isEnabled()) return false;
    // The clicked handlers run inside this call, so the dialog's message is sent before it
    // returns.
    b->click();
    return true;
}

}  // namespace plat
