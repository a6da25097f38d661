// The dialog templates: Coordinates (30), Colors (40), Iterations (50),
// About (60) and Palette (70). Positions and sizes in dialog units: a frame's from the
// lower-left corner of the main window (the dialog manager places it
// there), its items' from the frame's own; items in template order, which
// is the tab order.
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

constexpr USHORT CP_850 = 850;
constexpr USHORT ID_NONE = 0xFFFF;  // a static item nobody addresses

// Styles, from the item tables.
constexpr ULONG FRAME_STYLE = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
constexpr ULONG LABEL_STYLE = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT;
constexpr ULONG CENTRED_STYLE = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER;
constexpr ULONG ICON_STYLE = WS_VISIBLE | SS_ICON;
constexpr ULONG ENTRY_STYLE = WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL;
constexpr ULONG OK_STYLE = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFAULT;
constexpr ULONG CANCEL_STYLE = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG FIRST_RADIO_STYLE = WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON;
constexpr ULONG RADIO_STYLE = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr ULONG PICTURE_STYLE = WS_VISIBLE | WS_GROUP | SS_BITMAP;
static_assert(FRAME_STYLE == 0x14000080 && LABEL_STYLE == 0x80010001 && CENTRED_STYLE == 0x80010101);
static_assert(ICON_STYLE == 0x80000003 && ENTRY_STYLE == 0x8002000C);
static_assert(OK_STYLE == 0x80030400 && CANCEL_STYLE == 0x80030000);
static_assert(FIRST_RADIO_STYLE == 0x80010004 && RADIO_STYLE == 0x80000004);

constexpr USHORT Cch(const char* psz) {
    USHORT cch = 0;
    while (psz[cch]) cch++;
    return cch;
}

// An item whose text is a NUL-terminated string.
constexpr DLGTITEM Item(ULONG windowClass, USHORT id, const char* text, SHORT x, SHORT y, SHORT cx,
                        SHORT cy, ULONG style, ULONG ctlData = 0) {
    return {windowClass, id, text, Cch(text), x, y, cx, cy, style, ctlData};
}

// The dialog frame: a dialog border and a title bar with the dialog's
// name (the menu item's), by which the dialog can be moved.
constexpr DLGTITEM Frame(const char* title, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    return Item(WC_FRAME, 0, title, x, y, cx, cy, FRAME_STYLE, FCF_TITLEBAR | FCF_DLGBORDER);
}

// The About box's icon item refers to icon resource 1: the byte 0xFF and
// the 16-bit id, low byte first.
constexpr char achIconRef[] = {char(0xFF), char(ID_RESOURCE & 0xFF), char(ID_RESOURCE >> 8)};

const DLGTITEM adtiCoords[] = {
    Frame("Coordinates", 40, 40, 132, 94),
    Item(WC_STATIC, ID_NONE, "Real Min:", 12, 76, 48, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_REAL_MIN, "", 72, 76, 48, 8, ENTRY_STYLE),
    Item(WC_STATIC, ID_NONE, "Real Max:", 12, 62, 48, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_REAL_MAX, "", 72, 62, 48, 8, ENTRY_STYLE),
    Item(WC_STATIC, ID_NONE, "Imag Min:", 12, 48, 48, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_IMAG_MIN, "", 72, 48, 48, 8, ENTRY_STYLE),
    Item(WC_STATIC, ID_NONE, "Imag Max:", 12, 34, 48, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_IMAG_MAX, "", 72, 34, 48, 8, ENTRY_STYLE),
    Item(WC_BUTTON, DID_OK, "OK", 12, 8, 48, 14, OK_STYLE),
    Item(WC_BUTTON, DID_CANCEL, "Cancel", 72, 8, 48, 14, CANCEL_STYLE),
};

// One radio group: only its first button starts a group, none is a tab stop.
const DLGTITEM adtiColors[] = {
    Frame("Colors", 40, 40, 132, 80),
    Item(WC_BUTTON, IDC_2COLORS, "2 Colors", 36, 62, 60, 12, FIRST_RADIO_STYLE),
    Item(WC_BUTTON, IDC_16COLORS, "16 Colors", 36, 48, 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_256COLORS, "256 Colors", 36, 34, 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, DID_OK, "OK", 12, 8, 48, 14, OK_STYLE),
    Item(WC_BUTTON, DID_CANCEL, "Cancel", 72, 8, 48, 14, CANCEL_STYLE),
};

const DLGTITEM adtiIterations[] = {
    Frame("Iterations", 40, 40, 132, 52),
    Item(WC_STATIC, ID_NONE, "Iterations:", 12, 34, 48, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_ITERATIONS, "", 72, 34, 48, 8, ENTRY_STYLE),
    Item(WC_BUTTON, DID_OK, "OK", 12, 8, 48, 14, OK_STYLE),
    Item(WC_BUTTON, DID_CANCEL, "Cancel", 72, 8, 48, 14, CANCEL_STYLE),
};

const DLGTITEM adtiAbout[] = {
    Frame("About", 32, 32, 200, 88),
    Item(WC_STATIC, ID_NONE, "KORVIDAX", 10, 64, 180, 8, CENTRED_STYLE),
    {WC_STATIC, ID_NONE, achIconRef, sizeof achIconRef, 8, 56, 0, 0, ICON_STYLE, 0},
    Item(WC_STATIC, ID_NONE, "The Mandelbrot Set", 10, 48, 180, 8, CENTRED_STYLE),
    Item(WC_STATIC, ID_NONE, "(C) 2026 The KORVIDAX developers", 10, 32, 180, 8, CENTRED_STYLE),
    Item(WC_BUTTON, DID_OK, "OK", 80, 8, 40, 16, OK_STYLE),
};

// The palette radios' names are the built-in palettes', set by the dialog
// procedure (one list of them, in render/palette.cpp); a radio beyond the
// list is hidden. The file row belongs to the same radio group. Then the
// mapping of counts, three pairs of radio buttons, and the preview strip.
constexpr SHORT PaletteX(int i) { return SHORT(i < 5 ? 12 : 76); }
constexpr SHORT PaletteY(int i) { return SHORT(174 - 12 * (i % 5)); }

const DLGTITEM adtiPalette[] = {
    Frame("Palette", 24, 24, 264, 204),
    Item(WC_STATIC, ID_NONE, "Palette:", 8, 188, 60, 8, LABEL_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 0, "", PaletteX(0), PaletteY(0), 60, 12, FIRST_RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 1, "", PaletteX(1), PaletteY(1), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 2, "", PaletteX(2), PaletteY(2), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 3, "", PaletteX(3), PaletteY(3), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 4, "", PaletteX(4), PaletteY(4), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 5, "", PaletteX(5), PaletteY(5), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 6, "", PaletteX(6), PaletteY(6), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 7, "", PaletteX(7), PaletteY(7), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 8, "", PaletteX(8), PaletteY(8), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FIRST + 9, "", PaletteX(9), PaletteY(9), 60, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_PALETTE_FILE, "File:", 8, 78, 36, 12, RADIO_STYLE),
    Item(WC_ENTRYFIELD, IDC_PALETTE_PATH, "", 48, 80, 152, 8, ENTRY_STYLE | WS_GROUP),
    Item(WC_BUTTON, IDC_PALETTE_BROWSE, "Browse...", 208, 76, 48, 14, CANCEL_STYLE),
    Item(WC_STATIC, ID_NONE, "Density:", 140, 188, 46, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_DENSITY, "", 190, 188, 62, 8, ENTRY_STYLE),
    Item(WC_STATIC, ID_NONE, "Offset:", 140, 174, 46, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_OFFSET, "", 190, 174, 62, 8, ENTRY_STYLE),
    Item(WC_STATIC, ID_NONE, "Inside:", 140, 160, 46, 8, LABEL_STYLE),
    Item(WC_ENTRYFIELD, IDC_INSIDE, "", 190, 160, 62, 8, ENTRY_STYLE),
    Item(WC_BUTTON, IDC_MAP_LINEAR, "Linear", 140, 140, 52, 12, FIRST_RADIO_STYLE),
    Item(WC_BUTTON, IDC_MAP_LOG, "Logarithmic", 194, 140, 66, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_SMOOTH, "Smooth", 140, 126, 52, 12, FIRST_RADIO_STYLE),
    Item(WC_BUTTON, IDC_BANDED, "Banded", 194, 126, 66, 12, RADIO_STYLE),
    Item(WC_BUTTON, IDC_SHADE_OFF, "No distance shading", 140, 112, 120, 12, FIRST_RADIO_STYLE),
    Item(WC_BUTTON, IDC_SHADE_ON, "Distance shading", 140, 98, 120, 12, RADIO_STYLE),
    Item(WC_STATIC, IDC_PALETTE_PREVIEW, "", 8, 32, 248, 36, PICTURE_STYLE),
    Item(WC_BUTTON, DID_OK, "OK", 12, 8, 48, 14, OK_STYLE),
    Item(WC_BUTTON, DID_CANCEL, "Cancel", 72, 8, 48, 14, CANCEL_STYLE),
};
static_assert(kPaletteRadios == 10, "the template has ten palette radios");

template <std::size_t N>
constexpr USHORT Count(const DLGTITEM (&)[N]) {
    return USHORT(N);
}

}  // namespace

const DLGTEMPLATE dlgCoords = {CP_850, Count(adtiCoords), adtiCoords};
const DLGTEMPLATE dlgColors = {CP_850, Count(adtiColors), adtiColors};
const DLGTEMPLATE dlgIterations = {CP_850, Count(adtiIterations), adtiIterations};
const DLGTEMPLATE dlgAbout = {CP_850, Count(adtiAbout), adtiAbout};
const DLGTEMPLATE dlgPalette = {CP_850, Count(adtiPalette), adtiPalette};
