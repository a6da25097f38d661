// The Palette dialog: the colouring beyond the three table modes (a
// built-in palette or a palette file, density, offset, inside colour,
// linear or logarithmic mapping, smooth or banded, distance shading), with
// a strip that shows the choice as it is made: four cycles of the palette
// as the counts run along it, then the inside colour. It takes the
// colouring (a Colouring*) with WM_INITDLG and writes it back on OK only.
#include <charconv>
#include <cmath>
#include <string>

#include "dialogs/dialogs.h"
#include "render/palette.h"
#include "render/palette_files.h"
#include "resources/ids.h"

namespace {

constexpr PCSZ szCaption = "Korvidax Set";
constexpr ULONG flPsOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;
// The strip's own pels; the item scales them to its rectangle.
constexpr LONG cxStrip = 256, cyStrip = 16;
constexpr LONG cxStripColours = cxStrip * 7 / 8;  // the rest shows the inside colour

Colouring* pColouring;  // as handed over with WM_INITDLG
bool fFilled;           // the items show the colouring: from now on their changes redraw the strip
HDC hdcStrip;
HPS hpsStrip;
HBITMAP hbmStrip;
// The palette file read last, so that the strip reads a path once, not at
// every change of another item.
std::string lastPath;
PaletteRead lastRead;

std::string ItemText(HWND hwnd, USHORT id) {
    CHAR sz[CCHMAXPATH];
    WinQueryDlgItemText(hwnd, id, sizeof sz, sz);
    return sz;
}

std::string Trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
}

bool Checked(HWND hwnd, USHORT id) { return WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID) != 0; }

void Check(HWND hwnd, USHORT id) { WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(1), MPVOID); }

std::string Number(double v) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

bool ReadNumber(const std::string& text, double& v) {
    std::string s = Trimmed(text);
    if (s.empty()) return false;
    auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    return result.ec == std::errc() && result.ptr == s.data() + s.size() && std::isfinite(v);
}

bool ReadColour(const std::string& text, std::uint32_t& rgb) {
    std::string s = Trimmed(text);
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6) return false;
    unsigned v = 0;
    auto result = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
    rgb = v;
    return true;
}

std::string Hex6(std::uint32_t rgb) {
    static const char digits[] = "0123456789abcdef";
    std::string s(6, '0');
    for (int i = 5; i >= 0; --i, rgb >>= 4) s[std::size_t(i)] = digits[rgb & 15];
    return s;
}

// The colouring the items show, into c; "" or the message that says what
// is wrong, with the item to fix in *pidBad.
std::string ColouringOfItems(HWND hwnd, Colouring& c, USHORT* pidBad) {
    c = *pColouring;
    const std::vector<std::string>& names = BuiltInPaletteNames();
    bool chosen = false;
    for (USHORT i = 0; i < kPaletteRadios && i < names.size(); ++i)
        if (Checked(hwnd, USHORT(IDC_PALETTE_FIRST + i))) {
            c.palette = names[i];
            c.gradient = *BuiltInGradient(names[i]);
            chosen = true;
        }
    if (!chosen) {
        *pidBad = IDC_PALETTE_PATH;
        std::string path = Trimmed(ItemText(hwnd, IDC_PALETTE_PATH));
        if (path.empty()) return "Choose a palette, or type the name of a palette file.";
        // The colouring's own file keeps the colours it was read with, also
        // when the file has gone since.
        if (path != pColouring->palette || BuiltInGradient(path)) {
            if (path != lastPath) {
                lastPath = path;
                lastRead = ReadPaletteFile(path);
            }
            if (!lastRead.error.empty()) return lastRead.error;
            c.palette = path;
            c.gradient = lastRead.gradient;
        }
    }
    *pidBad = IDC_DENSITY;
    if (!ReadNumber(ItemText(hwnd, IDC_DENSITY), c.density) || c.density < kDensityMin ||
        c.density > kDensityMax)
        return "Density (iterations per cycle) must be a number from " + Number(kDensityMin) + " to " +
               Number(kDensityMax) + ".";
    *pidBad = IDC_OFFSET;
    if (!ReadNumber(ItemText(hwnd, IDC_OFFSET), c.offset)) return "Offset (in cycles) must be a number.";
    *pidBad = IDC_INSIDE;
    if (!ReadColour(ItemText(hwnd, IDC_INSIDE), c.inside))
        return "Inside must be a colour as six hexadecimal digits RRGGBB, such as 000000 for black.";
    c.mapping = Checked(hwnd, IDC_MAP_LOG) ? CountMapping::Logarithmic : CountMapping::Linear;
    c.smooth = !Checked(hwnd, IDC_BANDED);
    c.distance = Checked(hwnd, IDC_SHADE_ON);
    return "";
}

// Draws the colouring on the strip's bitmap and hands it to the preview.
void DrawStrip(HWND hwnd, const Colouring& c) {
    if (!hbmStrip) return;
    ColourMap map = MakeColourMap(c);
    double span = (c.mapping == CountMapping::Logarithmic ? 15.0 : 4.0) * c.density;  // four cycles
    for (LONG x = 0; x < cxStrip; ++x) {
        std::uint32_t rgb = map.inside;
        if (x < cxStripColours) {
            double v = span * (double(x) + 0.5) / double(cxStripColours);
            rgb = ColourOf(map, std::uint32_t(v), v, 0xFFFFFFFFu);
        }
        GpiSetColor(hpsStrip, LONG(rgb));
        POINTL aptl[2] = {{x, 0}, {x + 1, cyStrip}};
        GpiBitBlt(hpsStrip, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_IGNORE);
    }
    WinSendDlgItemMsg(hwnd, IDC_PALETTE_PREVIEW, SM_SETHANDLE, MPFROMLONG(hbmStrip), MPVOID);
}

// The strip follows the items while they hold a colouring; while one is
// wrong it keeps the last good one.
void UpdateStrip(HWND hwnd) {
    if (!fFilled) return;
    Colouring c;
    USHORT idBad = 0;
    if (ColouringOfItems(hwnd, c, &idBad).empty()) DrawStrip(hwnd, c);
}

void MakeStrip(HWND hwnd) {
    SIZEL sizl = {0, 0};
    HAB hab = WinQueryAnchorBlock(hwnd);
    hdcStrip = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    hpsStrip = GpiCreatePS(hab, hdcStrip, &sizl, flPsOptions);
    LONG alFormats[2] = {};
    GpiQueryDeviceBitmapFormats(hpsStrip, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(cxStrip), USHORT(cyStrip), USHORT(alFormats[0]), USHORT(alFormats[1])};
    hbmStrip = GpiCreateBitmap(hpsStrip, &bmp, 0, nullptr, nullptr);
    if (hbmStrip) GpiSetBitmap(hpsStrip, hbmStrip);
    GpiCreateLogColorTable(hpsStrip, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr);
}

void FreeStrip() {
    if (hbmStrip) {
        GpiSetBitmap(hpsStrip, NULLHANDLE);
        GpiDeleteBitmap(hbmStrip);
    }
    if (hpsStrip) GpiDestroyPS(hpsStrip);
    if (hdcStrip) DevCloseDC(hdcStrip);
    hbmStrip = NULLHANDLE;
    hpsStrip = NULLHANDLE;
    hdcStrip = NULLHANDLE;
}

void Fill(HWND hwnd, const Colouring& c) {
    const std::vector<std::string>& names = BuiltInPaletteNames();
    USHORT idPalette = IDC_PALETTE_FILE;
    for (USHORT i = 0; i < kPaletteRadios; ++i) {
        USHORT id = USHORT(IDC_PALETTE_FIRST + i);
        if (i < names.size()) {
            WinSetDlgItemText(hwnd, id, names[i].c_str());
            if (names[i] == c.palette && *BuiltInGradient(names[i]) == c.gradient) idPalette = id;
        } else {
            WinEnableWindow(WinWindowFromID(hwnd, id), FALSE);
        }
    }
    Check(hwnd, idPalette);
    WinSendDlgItemMsg(hwnd, IDC_PALETTE_PATH, EM_SETTEXTLIMIT, MPFROMSHORT(CCHMAXPATH - 1), MPVOID);
    if (idPalette == IDC_PALETTE_FILE) WinSetDlgItemText(hwnd, IDC_PALETTE_PATH, c.palette.c_str());
    WinSetDlgItemText(hwnd, IDC_DENSITY, Number(c.density).c_str());
    WinSetDlgItemText(hwnd, IDC_OFFSET, Number(c.offset).c_str());
    WinSetDlgItemText(hwnd, IDC_INSIDE, Hex6(c.inside & 0xFFFFFFu).c_str());
    Check(hwnd, c.mapping == CountMapping::Logarithmic ? IDC_MAP_LOG : IDC_MAP_LINEAR);
    Check(hwnd, c.smooth ? IDC_SMOOTH : IDC_BANDED);
    Check(hwnd, c.distance ? IDC_SHADE_ON : IDC_SHADE_OFF);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, idPalette));
}

void Browse(HWND hwnd) {
    FILEDLG fild = {};
    fild.cbSize = sizeof fild;
    fild.fl = FDS_OPEN_DIALOG;
    fild.pszTitle = "Palette File";
    std::string path = Trimmed(ItemText(hwnd, IDC_PALETTE_PATH));
    if (path.size() < sizeof fild.szFullFile) path.copy(fild.szFullFile, path.size());
    if (!WinFileDlg(HWND_DESKTOP, hwnd, &fild) || fild.lReturn != DID_OK) return;
    WinSetDlgItemText(hwnd, IDC_PALETTE_PATH, fild.szFullFile);
    Check(hwnd, IDC_PALETTE_FILE);
    UpdateStrip(hwnd);
}

// The dialog ends (Escape and a close request come here as DID_CANCEL):
// the strip goes with it.
void End(HWND hwnd, ULONG result) {
    fFilled = false;
    WinSendDlgItemMsg(hwnd, IDC_PALETTE_PREVIEW, SM_SETHANDLE, MPVOID, MPVOID);
    FreeStrip();
    WinDismissDlg(hwnd, result);
}

}  // namespace

MRESULT PaletteDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        pColouring = static_cast<Colouring*>(PVOIDFROMMP(mp2));
        fFilled = false;
        lastPath.clear();
        lastRead = PaletteRead{};
        FreeStrip();  // a strip left by a dialog that ended some other way
        MakeStrip(hwnd);
        Fill(hwnd, *pColouring);
        fFilled = true;
        UpdateStrip(hwnd);
        return 1;  // the focus is set

    case WM_CONTROL: {
        USHORT id = SHORT1FROMMP(mp1);
        // Typing a path chooses the file.
        if (id == IDC_PALETTE_PATH && SHORT2FROMMP(mp1) == EN_CHANGE && fFilled &&
            !Trimmed(ItemText(hwnd, IDC_PALETTE_PATH)).empty())
            Check(hwnd, IDC_PALETTE_FILE);
        UpdateStrip(hwnd);
        return 0;
    }

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
            Colouring c;
            USHORT idBad = 0;
            std::string problem = ColouringOfItems(hwnd, c, &idBad);
            if (!problem.empty()) {
                WinMessageBox(HWND_DESKTOP, hwnd, problem.c_str(), szCaption, 0,
                              MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
                // Stays open, the item to fix focused and selected.
                WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, idBad));
                WinSendDlgItemMsg(hwnd, idBad, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), MPVOID);
                return 0;
            }
            *pColouring = std::move(c);
            End(hwnd, TRUE);
            return 0;
        }
        case DID_CANCEL:
            End(hwnd, FALSE);
            return 0;
        case IDC_PALETTE_BROWSE:
            Browse(hwnd);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
