// The dialog manager: modal dialogs built from DLGTEMPLATE resources.
//
// A template's frame becomes a top-level host window without a title bar
// (a drawn dialog border), its items become host widgets placed inside it
// in dialog units with the origin at the frame's lower-left corner. The
// dialog is placed at the template's position relative to the owner
// window (measured from the owner's lower-left corner, y up), so that it
// opens over the program rather than somewhere on a large desktop.
//
// Keyboard (the rules are in core/dlg_rules.h):
// - Tab and Backtab walk the tab stops in template order, a radio group
//   counting as one stop.
// - The arrow keys move the check and the focus among the enabled buttons
//   of a radio group (Up and Left back, Down and Right on, wrapping), and
//   each move is a choice reported like a click.
// - Keys that no item takes reach the dialog procedure as WM_CHAR; the
//   default procedure turns Enter into a press of the default button and
//   Escape into WM_COMMAND DID_CANCEL.
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/core/char_msg.h"
#include "platform/core/dlg_rules.h"
#include "platform/core/mnemonic.h"
#include "platform/win/dlg_internal.h"

namespace plat {

namespace {

std::vector<HWND> modalWindows;  // innermost last

constexpr ULONG STATIC_TYPE_MASK = 0x007F;
constexpr ULONG BUTTON_TYPE_MASK = 0x000F;

using Units = DialogUnits;

// The units of a font: its average character width measured over the
// letters of the alphabet, rounded up (the font's own average figure is
// narrower than its digits, so fields sized in it cut off numbers), and
// the height of its line.
Units UnitsOf(const QFont& font) {
    QFontMetricsF fm(font);
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    int cx = int(std::ceil(fm.horizontalAdvance(letters) / letters.size()));
    return Units{std::max(1, cx), std::max(1, int(std::ceil(fm.height())))};
}

QPixmap IconPixmap(HMODULE hmod, ULONG id) {
    IconPels icon;
    if (!FindIcon(hmod, id, &icon)) return QPixmap();
    QImage image(reinterpret_cast<const uchar*>(icon.argb.data()), icon.cx, icon.cy,
                 qsizetype(icon.cx) * 4, QImage::Format_ARGB32);
    return QPixmap::fromImage(image);  // a deep copy
}

bool IsRadio(const DialogItem* it) { return it && it->radios != nullptr; }

DialogItem* ItemOf(HWND hwnd) { return dynamic_cast<DialogItem*>(FindWindow(hwnd)); }

bool CanTakeFocus(const DialogItem* it, const QWidget* frame) {
    return it && it->widget && it->widget->isEnabled() && it->widget->isVisibleTo(frame) &&
           it->widget->focusPolicy() != Qt::NoFocus;
}

// The frame of a dialog: the window the items live in.
class DialogFrame : public QWidget {
public:
    DialogFrame(QWidget* parent, Qt::WindowFlags flags, bool drawBorder)
        : QWidget(parent, flags), drawBorder_(drawBorder) {}

    HWND hwnd = 0;

    // What the keyboard rules need of each item, in template order.
    std::vector<ItemState> ItemStates() const {
        std::vector<ItemState> states;
        const Dialog* dlg = FindDialog(hwnd);
        if (!dlg) return states;
        for (HWND h : dlg->items) {
            DialogItem* it = ItemOf(h);
            ItemState s;
            s.canFocus = CanTakeFocus(it, this);
            if (it) {
                s.tabStop = (it->style & WS_TABSTOP) != 0;
                s.radio = IsRadio(it);
                s.group = it->group;
                s.checked = ItemChecked(h);
            }
            states.push_back(s);
        }
        return states;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!drawBorder_) return;
        QPainter p(this);
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }

    void keyPressEvent(QKeyEvent* e) override { SendChar(e, false); }
    void keyReleaseEvent(QKeyEvent* e) override { SendChar(e, true); }

    // The host's close request (Alt+F4, a task manager): the dialog
    // procedure decides; the default procedure cancels.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        WinSendMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    }

    bool focusNextPrevChild(bool next) override {
        const Dialog* dlg = FindDialog(hwnd);
        if (!dlg) return false;
        std::vector<size_t> stops = TabStops(ItemStates());
        if (stops.empty()) return true;
        // Where the focus is now, in template order (-1: nowhere in the dialog).
        long cur = -1;
        QWidget* f = focusWidget();
        for (size_t i = 0; i < dlg->items.size(); ++i) {
            DialogItem* it = ItemOf(dlg->items[i]);
            if (it && f && it->widget == f) cur = long(i);
        }
        size_t target = NextTabStop(stops, cur, next);
        if (DialogItem* it = ItemOf(dlg->items[target]))
            it->widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    // Arrow keys inside a radio group.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        int key = static_cast<QKeyEvent*>(e)->key();
        bool back = key == Qt::Key_Up || key == Qt::Key_Left;
        bool on = key == Qt::Key_Down || key == Qt::Key_Right;
        if (!back && !on) return false;
        const Dialog* dlg = FindDialog(hwnd);
        if (!dlg) return false;
        std::vector<DialogItem*> group;
        long cur = -1;
        for (HWND h : dlg->items) {
            DialogItem* it = ItemOf(h);
            if (!IsRadio(it) || it->widget != obj) continue;
            for (HWND g : dlg->items) {
                DialogItem* other = ItemOf(g);
                if (IsRadio(other) && other->group == it->group &&
                    (other == it || CanTakeFocus(other, this))) {
                    if (other == it) cur = long(group.size());
                    group.push_back(other);
                }
            }
            break;
        }
        if (cur < 0) return false;
        DialogItem* target = group[NextInGroup(group.size(), size_t(cur), back)];
        if (target != group[size_t(cur)]) {
            target->widget->setFocus(Qt::OtherFocusReason);
            if (auto* b = qobject_cast<QAbstractButton*>(target->widget.data())) b->click();
        }
        return true;
    }

private:
    static bool ItemChecked(HWND h) {
        DialogItem* it = ItemOf(h);
        auto* b = it ? qobject_cast<QAbstractButton*>(it->widget.data()) : nullptr;
        return b && b->isChecked();
    }

    void SendChar(QKeyEvent* e, bool up) {
        USHORT vk = 0;
        switch (e->key()) {
        case Qt::Key_Return: vk = DLG_VK_NEWLINE; break;
        case Qt::Key_Enter: vk = DLG_VK_ENTER; break;
        case Qt::Key_Escape: vk = DLG_VK_ESC; break;
        case Qt::Key_Tab: vk = DLG_VK_TAB; break;
        case Qt::Key_Backtab: vk = DLG_VK_BACKTAB; break;
        case Qt::Key_Space: vk = DLG_VK_SPACE; break;
        default: break;
        }
        USHORT ch = 0;
        QString text = e->text();
        if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x100) ch = text[0].unicode();
        CharMsg m = PackCharMsg(up, USHORT(e->nativeScanCode() & 0xFF), ch, vk);
        WinSendMsg(hwnd, WM_CHAR, m.mp1, m.mp2);
        e->accept();
    }

    bool drawBorder_;
};

// Removes a dialog and its items from the window table and deletes the
// host widgets.
void DestroyDialog(HWND hwndDlg) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg) return;
    QPointer<QWidget> frame = dlg->widget;
    for (HWND h : dlg->items) RemoveWindow(h);
    RemoveWindow(hwndDlg);
    if (frame) {
        frame->hide();
        delete frame.data();
    }
}

// Builds item t of a template inside the frame; returns its record (not
// yet in the table) or nullptr for a class the layer does not realise.
DialogItem* BuildItem(const DLGTITEM& t, QWidget* frame, const Units& u, HMODULE hmod) {
    const int H = frame->height();
    QRect r(QPoint(u.X(t.x), H - u.Y(t.y + t.cy)), QPoint(u.X(t.x + t.cx) - 1, H - u.Y(t.y) - 1));
    std::string text = t.text ? std::string(t.text, t.cchText) : std::string();
    // A string the template ends with a NUL: keep the text up to it.
    if (auto nul = text.find('\0'); nul != std::string::npos && t.windowClass != WC_STATIC)
        text.resize(nul);

    QWidget* w = nullptr;
    Qt::FocusPolicy focus = (t.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    switch (t.windowClass) {
    case WC_STATIC: {
        auto* label = new QLabel(frame);
        focus = Qt::NoFocus;
        if ((t.style & STATIC_TYPE_MASK) == SS_ICON) {
            // The text is the byte 0xFF and the icon's 16-bit id, low byte first.
            QPixmap pm;
            if (text.size() >= 3 && uchar(text[0]) == 0xFF)
                pm = IconPixmap(hmod, ULONG(uchar(text[1])) | (ULONG(uchar(text[2])) << 8));
            // Without a size of its own the icon takes the host's size for
            // icons in dialogs (the resource may be drawn larger).
            label->setPixmap(pm);
            label->setScaledContents(true);
            if (t.cx == 0 || t.cy == 0) {
                QSize size(0, 0);
                if (!pm.isNull()) {
                    int side = frame->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, frame);
                    size = pm.deviceIndependentSize().toSize().boundedTo(QSize(side, side));
                }
                r = QRect(QPoint(u.X(t.x), H - u.Y(t.y) - size.height()), size);
            }
            text.clear();
        } else {
            if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
            label->setTextFormat(Qt::PlainText);
            label->setText(ToHost(text.c_str()));
            Qt::Alignment h = (t.style & DT_CENTER) ? Qt::AlignHCenter
                            : (t.style & DT_RIGHT)  ? Qt::AlignRight
                                                    : Qt::AlignLeft;
            label->setAlignment(h | Qt::AlignVCenter);
        }
        w = label;
        break;
    }
    case WC_ENTRYFIELD: {
        auto* edit = new QLineEdit(frame);
        edit->setFrame((t.style & ES_MARGIN) != 0);
        edit->setText(ToHost(text.c_str()));
        // The template's rectangle is the text; the field's frame and
        // margin lie around it, and the field is never lower than the
        // host needs to show one line.
        int need = edit->sizeHint().height();
        if (t.style & ES_MARGIN) {
            int m = std::max(0, (need - QFontMetrics(edit->font()).height()) / 2);
            r.adjust(-m, 0, m, 0);
        }
        if (r.height() < need) {
            int grow = need - r.height();
            r.adjust(0, -(grow / 2), 0, grow - grow / 2);
        }
        text.clear();
        w = edit;
        break;
    }
    case WC_BUTTON: {
        QAbstractButton* b;
        if ((t.style & BUTTON_TYPE_MASK) == BS_AUTORADIOBUTTON) {
            b = new QRadioButton(frame);
            focus = Qt::StrongFocus;  // reached as its group's tab stop
        } else {
            auto* push = new QPushButton(frame);
            push->setAutoDefault(false);
            push->setDefault((t.style & BS_DEFAULT) != 0);
            b = push;
        }
        b->setText(ToHost(MnemonicText(text).c_str()));
        w = b;
        break;
    }
    default:
        return nullptr;
    }

    w->setGeometry(r);
    w->setFocusPolicy(focus);
    if (!(t.style & WS_VISIBLE)) w->hide();
    if (t.style & WS_DISABLED) w->setEnabled(false);

    auto* it = new DialogItem;
    it->kind = WindowKind::DialogItem;
    it->id = t.id;
    it->style = t.style;
    it->windowClass = t.windowClass;
    it->proc = ItemProc;
    it->widget = w;
    it->text = text;
    return it;
}

// Where a dialog of the given size goes: its lower-left corner at (dx, dy)
// pixels from the owner's lower-left corner, kept on the owner's screen.
QRect PlaceDialog(HWND hwndOwner, int dx, int dy, QSize size) {
    Window* owner = FindWindow(hwndOwner);
    QWidget* ow = owner ? owner->widget.data() : nullptr;
    QScreen* screen = ow ? ow->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QPoint lowerLeft = ow ? ow->mapToGlobal(QPoint(0, ow->height())) : avail.bottomLeft() + QPoint(0, 1);
    QRect r(QPoint(lowerLeft.x() + dx, lowerLeft.y() - dy - size.height()), size);
    if (r.right() > avail.right()) r.moveRight(avail.right());
    if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
    if (r.left() < avail.left()) r.moveLeft(avail.left());
    if (r.top() < avail.top()) r.moveTop(avail.top());
    return r;
}

// Builds the dialog of a template; returns its handle or 0.
HWND CreateDialog(const DLGTEMPLATE* dt, HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                  HMODULE hmod) {
    const DLGTITEM& ft = dt->items[0];
    bool titled = (ft.ctlData & FCF_TITLEBAR) != 0;
    Qt::WindowFlags flags = Qt::Dialog;
    if (!titled) flags |= Qt::FramelessWindowHint;
    auto* frame = new DialogFrame(OwnerWidget(hwndOwner), flags, !titled);
    if (titled && ft.text) frame->setWindowTitle(ToHost(ft.text, int(strnlen(ft.text, ft.cchText))));
    if (frame->windowTitle().isEmpty()) frame->setWindowTitle(HostTitle(hwndOwner));

    Units u = UnitsOf(frame->font());
    QSize size(u.X(ft.cx), u.Y(ft.cy));
    frame->setGeometry(PlaceDialog(hwndOwner, u.X(ft.x), u.Y(ft.y), size));
    frame->setFixedSize(size);

    auto* dlg = new Dialog;
    dlg->kind = WindowKind::Dialog;
    dlg->parent = hwndParent;
    dlg->owner = hwndOwner;
    dlg->id = ft.id;
    dlg->style = ft.style;
    dlg->windowClass = WC_FRAME;
    dlg->proc = pfnDlgProc;
    dlg->widget = frame;
    dlg->hmod = hmod;
    HWND hwndDlg = AddWindow(dlg);
    if (!hwndDlg) {
        delete frame;
        return 0;
    }
    frame->hwnd = hwndDlg;

    std::map<int, QButtonGroup*> radioGroups;
    int group = 1;
    for (int i = 1; i < dt->cItems; ++i) {
        const DLGTITEM& t = dt->items[i];
        if (t.style & WS_GROUP) group = i;
        DialogItem* it = BuildItem(t, frame, u, hmod);
        if (!it) continue;
        it->parent = hwndDlg;
        it->owner = hwndDlg;
        it->index = i;
        it->group = group;
        QWidget* w = it->widget;
        auto* radio = qobject_cast<QRadioButton*>(w);
        if (radio) {
            QButtonGroup*& bg = radioGroups[group];
            if (!bg) bg = new QButtonGroup(frame);
            bg->addButton(radio);
            it->radios = bg;
            radio->installEventFilter(frame);
        }
        HWND hwndItem = AddWindow(it);
        if (!hwndItem) {
            delete w;
            DestroyDialog(hwndDlg);
            return 0;
        }
        dlg = FindDialog(hwndDlg);
        dlg->items.push_back(hwndItem);
        USHORT id = t.id;
        if (radio) {
            QObject::connect(radio, &QAbstractButton::clicked, frame, [hwndDlg, hwndItem, id] {
                WinSendMsg(hwndDlg, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMLONG(hwndItem));
            });
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            if ((t.style & BS_DEFAULT) && !dlg->defaultButton) dlg->defaultButton = hwndItem;
            QObject::connect(push, &QAbstractButton::clicked, frame, [hwndDlg, id] {
                WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            });
        }
    }
    return hwndDlg;
}

// The first item with WS_TABSTOP that can take the focus, else the first
// tab stop of the dialog.
void SetInitialFocus(HWND hwndDlg) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg || !dlg->widget) return;
    auto* frame = static_cast<DialogFrame*>(dlg->widget.data());
    for (HWND h : dlg->items) {
        DialogItem* it = ItemOf(h);
        if ((it && (it->style & WS_TABSTOP)) && CanTakeFocus(it, frame)) {
            it->widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    std::vector<size_t> stops = TabStops(frame->ItemStates());
    if (!stops.empty())
        if (DialogItem* it = ItemOf(dlg->items[stops.front()])) it->widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// ------------------------------------------------------------ shared helpers

void PushModal(HWND hwnd) { modalWindows.push_back(hwnd); }

void PopModal(HWND hwnd) {
    auto it = std::find(modalWindows.rbegin(), modalWindows.rend(), hwnd);
    if (it != modalWindows.rend()) modalWindows.erase(std::next(it).base());
}

HWND InnermostModal() {
    for (auto it = modalWindows.rbegin(); it != modalWindows.rend(); ++it) {
        const ModalState* state = nullptr;
        if (Dialog* d = FindDialog(*it))
            state = d->modal;
        else if (MessageBoxWindow* m = FindMessageBox(*it))
            state = m->modal;
        else if (auto* f = dynamic_cast<FileDialogWindow*>(FindWindow(*it)))
            state = f->modal;
        if (state && !state->done) return *it;
    }
    return 0;
}

QWidget* OwnerWidget(HWND hwndOwner) {
    Window* w = FindWindow(hwndOwner);
    return (w && w->widget) ? w->widget->window() : nullptr;
}

QString HostTitle(HWND hwndOwner) {
    QWidget* w = OwnerWidget(hwndOwner);
    return w ? w->windowTitle() : QString();
}

void ReactivateOwner(HWND hwndOwner) {
    QWidget* w = OwnerWidget(hwndOwner);
    if (w && w->isVisible()) w->activateWindow();
}

}  // namespace plat

using namespace plat;

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
    if (!qApp || !IsGuiThread() || !pfnDlgProc) return 0;
    ULONG cb = 0;
    auto* dt = static_cast<const DLGTEMPLATE*>(FindResource(hmod, RT_DIALOG, idDlg, &cb));
    if (!dt || cb < sizeof(DLGTEMPLATE) || dt->cItems < 1 || !dt->items ||
        dt->items[0].windowClass != WC_FRAME)
        return 0;

    HWND hwndDlg = CreateDialog(dt, hwndParent, hwndOwner, pfnDlgProc, hmod);
    if (!hwndDlg) return 0;

    ModalState state;
    Dialog* dlg = FindDialog(hwndDlg);
    dlg->modal = &state;
    QPointer<QWidget> frame = dlg->widget;
    // A frame destroyed under the loop (its owner went away) ends it.
    QObject::connect(frame.data(), &QObject::destroyed, [&state] { state.done = true; });

    PushModal(hwndDlg);
    MRESULT focusSet = WinSendMsg(hwndDlg, WM_INITDLG, MPVOID, MPFROMP(pCreateParams));
    if (!state.done && frame) {
        if (!focusSet) SetInitialFocus(hwndDlg);
        frame->setWindowModality(Qt::ApplicationModal);
        frame->show();
        frame->activateWindow();
        RunModalLoop(&state.done);
    }
    PopModal(hwndDlg);
    DestroyDialog(hwndDlg);
    ReactivateOwner(hwndOwner);
    return state.done ? state.result : 0;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg) return 0;
    switch (msg) {
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return 0;
        if (vk == DLG_VK_NEWLINE || vk == DLG_VK_ENTER) {
            // Enter presses the default button, as a click would.
            DialogItem* it = ItemOf(dlg->defaultButton);
            auto* b = it ? qobject_cast<QAbstractButton*>(it->widget.data()) : nullptr;
            if (b && b->isEnabled()) {
                b->click();
                return TRUE;
            }
            return 0;
        }
        if (vk == DLG_VK_ESC) {
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return TRUE;
        }
        return 0;
    }
    case WM_CLOSE:
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    }
    return 0;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg || !dlg->modal) return FALSE;
    dlg->modal->result = usResult;
    dlg->modal->done = true;
    if (dlg->widget) dlg->widget->hide();
    return TRUE;
}
