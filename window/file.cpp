// The File commands. Save Image writes the whole off-screen image as it
// stands (during a pass too) into a PNG file chosen in the standard file
// dialog, with the view in its text chunks (a name typed without an
// extension gets the proposed name's .png; one ending in .jpg, .jpeg or
// .bmp gets that format, any other extension the layer's refusal); Copy
// Image puts the same image on the clipboard; Open Location and Save
// Location read and write the view as a location text, Copy Location puts
// that text on the clipboard; Exit asks the frame to close, as its close
// button does.
#include "window/file.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/job.h"
#include "resources/ids.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "view/location.h"
#include "window/core/view_text.h"
#include "window/view.h"

namespace {

constexpr PCSZ szCaption = "Korvidax Set";
constexpr ULONG flPsOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;

void ShowProblem(HWND hwnd, PCSZ pszText) {
    WinMessageBox(HWND_DESKTOP, hwnd, pszText, szCaption, 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

// A copy of the off-screen image in a bitmap of its own, taken inside the
// critical section so that the render thread's drawing does not tear it.
// 0 if no bitmap could be made.
HBITMAP CopyOfImage() {
    SIZEL sizl = {0, 0};
    HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    HPS hps = GpiCreatePS(hab, hdc, &sizl, flPsOptions);
    LONG alFormats[2] = {};
    GpiQueryDeviceBitmapFormats(rjob.hpsWindow, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(rjob.cxImage), USHORT(rjob.cyImage), USHORT(alFormats[0]),
                            USHORT(alFormats[1])};
    HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
    if (hbm) {
        GpiSetBitmap(hps, hbm);
        POINTL aptl[3] = {{0, 0}, {rjob.cxImage, rjob.cyImage}, {0, 0}};
        DosEnterCritSec();
        GpiBitBlt(hps, rjob.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
        DosExitCritSec();
        GpiSetBitmap(hps, NULLHANDLE);
    }
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return hbm;
}

// The folder the last picture was saved in; empty until then (the file
// dialog then proposes the home folder).
CHAR szSaveFolder[CCHMAXPATH];
constexpr PCSZ szSaveName = "korvidax.png";

void SaveImage(HWND hwnd) {
    FILEDLG fild = {};
    fild.cbSize = sizeof fild;
    fild.fl = FDS_SAVEAS_DIALOG;
    fild.pszTitle = "Save Image";
    // The last folder used, unless the name would not fit after it.
    int cch = -1;
    if (szSaveFolder[0])
        cch = std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s/%s", szSaveFolder, szSaveName);
    if (cch < 0 || std::size_t(cch) >= sizeof fild.szFullFile)
        std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s", szSaveName);
    if (!WinFileDlg(HWND_DESKTOP, hwnd, &fild) || fild.lReturn != DID_OK) return;

    // The view goes into the file with the pels. The image (the part of the
    // bitmap the client's size uses) is copied as it stands inside the
    // critical section, so a pass that is under way goes on and is saved as
    // far as it has come.
    DosEnterCritSec();
    const std::vector<ViewChunk> chunks = ViewChunks(rjob.view, int(rjob.cxImage), int(rjob.cyImage));
    DosExitCritSec();
    std::vector<PNGTEXT> atext;
    for (const ViewChunk& c : chunks) atext.push_back({c.pszKey, c.text.c_str()});

    // What the name names is checked first: something that is not a
    // file is refused as what it is; a read-only file is replaced only
    // when the user says so (the dialog has asked about replacing a file
    // that exists, not about this).
    CHAR szReason[200];
    CHAR szMessage[CCHMAXPATH + 240];
    if (!GpiQuerySaveBitmap(fild.szFullFile, szReason, sizeof szReason)) {
        if (std::strcmp(szReason, SAVE_REASON_READONLY) != 0) {
            std::snprintf(szMessage, sizeof szMessage, "Could not save the image as %s: %s",
                          fild.szFullFile, szReason);
            ShowProblem(hwnd, szMessage);
            return;
        }
        std::snprintf(szMessage, sizeof szMessage, "%s is read-only.\nDo you want to replace it?",
                      fild.szFullFile);
        if (WinMessageBox(HWND_DESKTOP, hwnd, szMessage, szCaption, 0,
                          MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) != MBID_YES)
            return;
    }
    const HBITMAP hbm = CopyOfImage();
    if (!hbm) {
        ShowProblem(hwnd, "Could not save the image: not enough memory.");
        return;
    }
    const BOOL fSaved = GpiSaveBitmap(hbm, fild.szFullFile, ULONG(atext.size()), atext.data(), szReason,
                                      sizeof szReason);
    GpiDeleteBitmap(hbm);
    if (!fSaved) {
        // Always fits: the path and the reason are bounded.
        std::snprintf(szMessage, sizeof szMessage, "Could not save the image as %s: %s",
                      fild.szFullFile, szReason);
        ShowProblem(hwnd, szMessage);
        return;
    }
    // The folder counts as used once a picture is in it.
    if (const char* pszSlash = std::strrchr(fild.szFullFile, '/')) {
        std::size_t cch = std::size_t(pszSlash - fild.szFullFile);
        if (cch == 0) cch = 1;  // the root folder
        std::memcpy(szSaveFolder, fild.szFullFile, cch);
        szSaveFolder[cch] = '\0';
    }
}

void CopyImage(HWND hwnd) {
    HBITMAP hbm = CopyOfImage();
    if (!hbm) {
        ShowProblem(hwnd, "Could not copy the image: not enough memory.");
        return;
    }
    BOOL fDone = FALSE;
    if (WinOpenClipbrd(hab)) {
        WinEmptyClipbrd(hab);
        fDone = WinSetClipbrdData(hab, hbm, CF_BITMAP, CFI_HANDLE);  // the bitmap is the clipboard's now
        WinCloseClipbrd(hab);
    }
    if (!fDone) {
        GpiDeleteBitmap(hbm);
        ShowProblem(hwnd, "Could not copy the image: the clipboard is not available.");
    }
}

// Locations: the view as text (Re, Im, Zoom, Iterations lines).
CHAR szLocationFolder[CCHMAXPATH];

// The file dialog for a location file, in the last folder used; false when
// it was cancelled.
bool AskLocationFile(HWND hwnd, ULONG fl, PCSZ pszTitle, FILEDLG* pfild) {
    *pfild = {};
    pfild->cbSize = sizeof *pfild;
    pfild->fl = fl;
    pfild->pszTitle = pszTitle;
    int cch = -1;
    if (szLocationFolder[0])
        cch = std::snprintf(pfild->szFullFile, sizeof pfild->szFullFile, "%s/%s", szLocationFolder,
                            "korvidax-location.txt");
    if (cch < 0 || std::size_t(cch) >= sizeof pfild->szFullFile)
        std::snprintf(pfild->szFullFile, sizeof pfild->szFullFile, "%s", "korvidax-location.txt");
    if (!WinFileDlg(HWND_DESKTOP, hwnd, pfild) || pfild->lReturn != DID_OK) return false;
    if (const char* pszSlash = std::strrchr(pfild->szFullFile, '/')) {
        std::size_t n = std::size_t(pszSlash - pfild->szFullFile);
        if (n == 0) n = 1;
        std::memcpy(szLocationFolder, pfild->szFullFile, n);
        szLocationFolder[n] = '\0';
    }
    return true;
}

void OpenLocation(HWND hwnd) {
    FILEDLG fild;
    if (!AskLocationFile(hwnd, FDS_OPEN_DIALOG, "Open Location", &fild)) return;
    std::ifstream in(fild.szFullFile, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in) {
        ShowProblem(hwnd, (std::string("Could not open the location ") + fild.szFullFile +
                           ": the file cannot be read.").c_str());
        return;
    }
    DosEnterCritSec();
    const View base = rjob.view;
    const int cy = int(rjob.cyImage);
    DosExitCritSec();
    View view;
    std::string message;
    if (!ParseLocation(LocationTextOf(bytes.str()), cy, base, &view, &message)) {
        ShowProblem(hwnd, (std::string("Could not open the location ") + fild.szFullFile + ": " + message).c_str());
        return;
    }
    SetView(hwnd, view, ViewCause::kLocation);
}

void SaveLocation(HWND hwnd) {
    FILEDLG fild;
    if (!AskLocationFile(hwnd, FDS_SAVEAS_DIALOG, "Save Location", &fild)) return;
    DosEnterCritSec();
    const std::string text = FormatLocation(rjob.view, int(rjob.cyImage));
    DosExitCritSec();
    std::ofstream out(fild.szFullFile, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        ShowProblem(hwnd, (std::string("Could not save the location as ") + fild.szFullFile + ": " +
                           std::strerror(errno) + ".").c_str());
    }
}

void CopyLocation(HWND hwnd) {
    DosEnterCritSec();
    const std::string text = FormatLocation(rjob.view, int(rjob.cyImage));
    DosExitCritSec();
    BOOL fDone = FALSE;
    if (WinOpenClipbrd(hab)) {
        WinEmptyClipbrd(hab);
        fDone = WinSetClipbrdText(hab, text.c_str());
        WinCloseClipbrd(hab);
    }
    if (!fDone) ShowProblem(hwnd, "Could not copy the location: the clipboard is not available.");
}

}  // namespace

MRESULT FileCommand(HWND hwnd, USHORT idCommand) {
    switch (idCommand) {
    case IDM_SAVE:
        SaveImage(hwnd);
        break;
    case IDM_COPY:
        CopyImage(hwnd);
        break;
    case IDM_OPENLOCATION:
        OpenLocation(hwnd);
        break;
    case IDM_SAVELOCATION:
        SaveLocation(hwnd);
        break;
    case IDM_COPYLOCATION:
        CopyLocation(hwnd);
        break;
    case IDM_EXIT:
        // The frame's own close request, the same ending as its close button.
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        break;
    }
    return 0;
}
