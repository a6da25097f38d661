// The host side of dialogs (win_host.h): the frame widget of a dialog,
// which applies the keyboard rules (core/dlg_rules.h) to its items'
// widgets, the item widgets made from the template's items, and the
// showing of modal windows. What the items do once made: qt_items.cpp.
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
#include "platform/qt/qt_widgets.h"
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"

namespace plat {

namespace {

constexpr ULONG STATIC_TYPE_MASK = 0x007F;
constexpr ULONG BUTTON_TYPE_MASK = 0x000F;

using Units = DialogUnits;

QString ToHost(const char* psz, int cch = -1) { return QString::fromLatin1(psz, cch); }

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

// The frame of a dialog: the window the items live in.
class DialogFrame : public QWidget {
public:
    DialogFrame(QWidget* parent, Qt::WindowFlags flags, bool drawBorder)
        : QWidget(parent, flags), drawBorder_(drawBorder) {}

    HWND hwnd = 0;
    Units units;
    // The exclusive set of each radio group, by the index that starts it.
    std::map<int, QButtonGroup*> radioGroups;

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
        std::vector<size_t> stops = TabStops(DialogItemStates(dlg));
        if (stops.empty()) return true;
        // Where the focus is now, in template order (-1: nowhere in the dialog).
        long cur = -1;
        QWidget* f = focusWidget();
        for (size_t i = 0; i < dlg->items.size(); ++i) {
            DialogItem* it = ItemOf(dlg->items[i]);
            if (it && f && WidgetOf(it) == f) cur = long(i);
        }
        size_t target = NextTabStop(stops, cur, next);
        if (DialogItem* it = ItemOf(dlg->items[target]))
            if (QWidget* w = WidgetOf(it)) w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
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
            if (!it || !it->radio || WidgetOf(it) != obj) continue;
            for (HWND g : dlg->items) {
                DialogItem* other = ItemOf(g);
                if (other && other->radio && other->group == it->group &&
                    (other == it || HostCanTakeFocus(other))) {
                    if (other == it) cur = long(group.size());
                    group.push_back(other);
                }
            }
            break;
        }
        if (cur < 0) return false;
        DialogItem* target = group[NextInGroup(group.size(), size_t(cur), back)];
        if (target != group[size_t(cur)]) {
            QWidget* w = WidgetOf(target);
            w->setFocus(Qt::OtherFocusReason);
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->click();
        }
        return true;
    }

private:
    void SendChar(QKeyEvent* e, bool up) {
        USHORT vk = 0;
        switch (e->key()) {
        case Qt::Key_Return: vk = VK_NEWLINE; break;
        case Qt::Key_Enter: vk = VK_ENTER; break;
        case Qt::Key_Escape: vk = VK_ESC; break;
        case Qt::Key_Tab: vk = VK_TAB; break;
        case Qt::Key_Backtab: vk = VK_BACKTAB; break;
        case Qt::Key_Space: vk = VK_SPACE; break;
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

// Where a dialog of the given size goes: its lower-left corner at (dx, dy)
// pixels from the lower-left corner of the owner's top-level window (the
// main window for a dialog of the client), kept on that window's screen
// with room for a title bar of height cyTitle above it.
QRect PlaceDialog(HWND hwndOwner, int dx, int dy, QSize size, int cyTitle) {
    QWidget* top = OwnerWidget(hwndOwner);
    QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QPoint lowerLeft = top ? top->geometry().bottomLeft() + QPoint(0, 1) : avail.bottomLeft() + QPoint(0, 1);
    QRect r(QPoint(lowerLeft.x() + dx, lowerLeft.y() - dy - size.height()), size);
    if (r.right() > avail.right()) r.moveRight(avail.right());
    if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
    if (r.left() < avail.left()) r.moveLeft(avail.left());
    if (r.top() - cyTitle < avail.top()) r.moveTop(avail.top() + cyTitle);
    return r;
}

}  // namespace

// ------------------------------------------------------------ owners

QWidget* OwnerWidget(HWND hwndOwner) {
    QWidget* w = WidgetOf(FindWindow(hwndOwner));
    return w ? w->window() : nullptr;
}

QString OwnerTitle(HWND hwndOwner) {
    // The window at the root of the owner's chain: the program's main
    // window also for a box over a dialog, which has a title of its own.
    QWidget* w = OwnerWidget(hwndOwner);
    while (w && w->parentWidget()) w = w->parentWidget()->window();
    return w ? w->windowTitle() : QString();
}

void HostReactivateOwner(HWND hwndOwner) {
    QWidget* w = OwnerWidget(hwndOwner);
    if (w && w->isVisible()) w->activateWindow();
}

// ------------------------------------------------------------ dialogs

void HostMakeDialog(Dialog* dlg, const DLGTITEM& ft) {
    EnsureApplication();
    bool titled = (ft.ctlData & FCF_TITLEBAR) != 0;
    Qt::WindowFlags flags = Qt::Dialog;
    if (!titled) flags |= Qt::FramelessWindowHint;
    auto* frame = new DialogFrame(OwnerWidget(dlg->owner), flags, !titled);
    frame->hwnd = dlg->hwnd;
    if (titled && ft.text) frame->setWindowTitle(ToHost(ft.text, int(strnlen(ft.text, ft.cchText))));
    if (frame->windowTitle().isEmpty()) frame->setWindowTitle(OwnerTitle(dlg->owner));

    frame->units = UnitsOf(frame->font());
    dlg->units = frame->units;
    const Units& u = frame->units;
    QSize size(u.X(ft.cx), u.Y(ft.cy));
    const int cyTitle = titled ? frame->style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    frame->setGeometry(PlaceDialog(dlg->owner, u.X(ft.x), u.Y(ft.y), size, cyTitle));
    frame->setFixedSize(size);
    SetWidget(dlg, frame);
}

bool HostRealisesItem(ULONG windowClass) {
    return windowClass == WC_STATIC || windowClass == WC_ENTRYFIELD || windowClass == WC_BUTTON;
}

void HostMakeItem(Dialog* dlg, DialogItem* it, const DLGTITEM& t) {
    EnsureApplication();
    auto* frame = static_cast<DialogFrame*>(WidgetOf(dlg));
    if (!frame) return;
    const Units& u = frame->units;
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
                pm = IconPixmap(dlg->hmod, ULONG(uchar(text[1])) | (ULONG(uchar(text[2])) << 8));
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
        } else if ((t.style & STATIC_TYPE_MASK) == SS_BITMAP) {
            // Empty until the program hands it a bitmap (SM_SETHANDLE).
            label->setScaledContents(true);
            it->picture = true;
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
        return;
    }

    w->setGeometry(r);
    w->setFocusPolicy(focus);
    if (!(t.style & WS_VISIBLE)) w->hide();
    if (t.style & WS_DISABLED) w->setEnabled(false);
    SetWidget(it, w);
    it->text = text;

    const HWND hwndDlg = dlg->hwnd, hwndItem = it->hwnd;
    const USHORT id = t.id;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QButtonGroup*& bg = frame->radioGroups[it->group];
        if (!bg) bg = new QButtonGroup(frame);
        bg->addButton(radio);
        it->radio = true;
        radio->installEventFilter(frame);
        QObject::connect(radio, &QAbstractButton::clicked, frame, [hwndDlg, hwndItem, id] {
            WinSendMsg(hwndDlg, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMLONG(hwndItem));
        });
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
        if ((t.style & BS_DEFAULT) && !dlg->defaultButton) dlg->defaultButton = hwndItem;
        QObject::connect(push, &QAbstractButton::clicked, frame, [hwndDlg, id] {
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(edit, &QLineEdit::textChanged, frame, [hwndDlg, hwndItem, id] {
            WinSendMsg(hwndDlg, WM_CONTROL, MPFROM2SHORT(id, EN_CHANGE), MPFROMLONG(hwndItem));
        });
    }
}

// ------------------------------------------------------------ modal windows

void HostEndOnDeletion(Window* w, ModalState* state) {
    if (QWidget* widget = WidgetOf(w)) QObject::connect(widget, &QObject::destroyed, [state] { state->done = true; });
}

void HostBringToFront(Window* w) {
    QWidget* widget = WidgetOf(w);
    if (!widget) return;
    widget = widget->window();
    widget->raise();
    widget->activateWindow();
}

void HostShowModal(Window* w) {
    QWidget* widget = WidgetOf(w);
    if (!widget) return;
    widget->setWindowModality(Qt::ApplicationModal);
    widget->show();
    widget->activateWindow();
}

}  // namespace plat
