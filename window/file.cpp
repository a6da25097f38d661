// The File commands. Save Image writes the whole off-screen image as it
// stands (during a pass too) into a PNG file chosen in the standard file
// dialog, with the view in its text chunks; Copy Image puts the same image
// on the clipboard; Exit asks the frame to close, as its close button does.
#include "window/file.h"

#include <cstdio>
#include <cstring>

#include "render/job.h"
#include "resources/ids.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/view_text.h"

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

    // The view goes into the file with the pels; GpiSaveBitmap copies the
    // image as it stands inside the critical section, so a pass that is
    // under way goes on and is saved as far as it has come.
    VIEWTEXT vt;
    DosEnterCritSec();
    FormatViewText(&vt, rjob.bounds.xLeft, rjob.bounds.xRight, rjob.bounds.yBottom, rjob.bounds.yTop,
                   rjob.usIterations, rjob.colors.sColors);
    DosExitCritSec();
    PNGTEXT atext[VIEWTEXT_COUNT];
    for (int i = 0; i < VIEWTEXT_COUNT; i++) atext[i] = {vt.aItem[i].pszKey, vt.aItem[i].szText};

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
    if (!GpiSaveBitmap(hbmImage, fild.szFullFile, VIEWTEXT_COUNT, atext, szReason, sizeof szReason)) {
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

}  // namespace

MRESULT FileCommand(HWND hwnd, USHORT idCommand) {
    switch (idCommand) {
    case IDM_SAVE:
        SaveImage(hwnd);
        break;
    case IDM_COPY:
        CopyImage(hwnd);
        break;
    case IDM_EXIT:
        // The frame's own close request, the same ending as its close button.
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        break;
    }
    return 0;
}
