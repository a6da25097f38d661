// A picture rendered from the command line: the render thread runs one pass
// on an off-screen image of the size asked for, with no window to copy its
// bands to, and the finished image goes to a PNG file. The image is made
// and filled exactly as the window's is, so the file holds the pels the
// window would show for that view and size.
#include "window/render_file.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "render/job.h"
#include "render/job_requests.h"
#include "render/render_thread.h"
#include "window/core/color_mode.h"
#include "window/core/command_line.h"
#include "window/core/progress.h"
#include "window/client.h"
#include "window/core/view_text.h"

namespace {

constexpr ULONG flPsOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;
constexpr ULONG cbRenderStack = 8192;
alignas(16) BYTE abRenderStack[cbRenderStack];

// How often the waiting thread looks at the render thread's progress.
constexpr LONG msProgressStep = 100;

HDC hdcPicture;
HBITMAP hbmPicture;

void Complain(const std::string& text) { std::fprintf(stderr, "korvidax: %s\n", text.c_str()); }

void ReleasePicture() {
    if (rjob.hpsMemory && hbmPicture) GpiSetBitmap(rjob.hpsMemory, NULLHANDLE);
    if (rjob.hpsMemory) GpiDestroyPS(rjob.hpsMemory);
    if (hdcPicture) DevCloseDC(hdcPicture);
    if (hbmPicture) GpiDeleteBitmap(hbmPicture);
    rjob.hpsMemory = NULLHANDLE;
    hdcPicture = NULLHANDLE;
    hbmPicture = NULLHANDLE;
}

// The memory device context, its presentation space and the image in the
// display's preferred format, selected, as the client makes them (a new
// bitmap starts erased).
BOOL MakePicture(HAB hab, LONG cx, LONG cy) {
    SIZEL sizl = {0, 0};
    hdcPicture = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    rjob.hpsMemory = GpiCreatePS(hab, hdcPicture, &sizl, flPsOptions);
    LONG alFormats[2] = {};
    GpiQueryDeviceBitmapFormats(rjob.hpsMemory, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(cx), USHORT(cy), USHORT(alFormats[0]), USHORT(alFormats[1])};
    hbmPicture = GpiCreateBitmap(rjob.hpsMemory, &bmp, 0, nullptr, nullptr);
    if (!hbmPicture) return FALSE;
    GpiSetBitmap(rjob.hpsMemory, hbmPicture);
    return TRUE;
}

// Waits until the render thread has ended its pass; on a terminal, shows
// how far it is once the picture has taken longer than half a second.
void AwaitPass(LONG cx, LONG cy) {
    if (isatty(STDERR_FILENO) == 0) {  // nothing to show: just wait
        DosSemWait(&rjob.semBusy, SEM_INDEFINITE_WAIT);
        return;
    }
    const std::uint32_t cBandsBefore = cBandsRendered.load();
    const auto start = std::chrono::steady_clock::now();
    bool fShown = false;
    while (DosSemWait(&rjob.semBusy, msProgressStep) == ERROR_SEM_TIMEOUT) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < kProgressDelaySeconds) continue;
        char szLine[64];
        const double share = PassShare(cBandsRendered.load() - cBandsBefore, cx, cy);
        FormatProgress(szLine, sizeof szLine, share, seconds);
        std::fputs(szLine, stderr);
        std::fflush(stderr);
        fShown = true;
    }
    if (fShown) {
        std::fputs(kProgressErase, stderr);
        std::fflush(stderr);
    }
}

}  // namespace

int RenderToFile(PCSZ pszFile, LONG cx, LONG cy, ULONG ulIterations, SHORT sColors) {
    const std::string target = "--render " + EscapedText(pszFile);
    char szReason[256];
    // Before the work: a name that cannot be written is told at once, not
    // after minutes of computing.
    if (!GpiQuerySaveBitmap(pszFile, szReason, sizeof szReason)) {
        Complain(target + ": " + szReason);
        return 1;
    }

    HAB hab = WinInitialize(WI_NODISPLAY);
    if (!hab) {
        Complain(target + ": cannot start the window system");
        return 1;
    }
    if (!MakePicture(hab, cx, cy)) {
        Complain(target + ": not enough memory for a picture of " + std::to_string(cx) + "x" +
                 std::to_string(cy));
        ReleasePicture();
        WinTerminate(hab);
        return 1;
    }
    // The memory the save needs after the work, had now, before it.
    if (!GpiReserveSaveBitmap(hbmPicture, szReason, sizeof szReason)) {
        Complain(target + ": " + szReason);
        ReleasePicture();
        WinTerminate(hab);
        return 1;
    }

    // The job as the client completes it, with no window: nothing to copy
    // bands to (a client of size 0) and nobody to tell of the completion.
    LONG lColors = 0;
    DevQueryCaps(hdcPicture, CAPS_COLORS, 1, &lColors);
    ColorMode mode = ColorModeFromCount(lColors);
    rjob.colors.f16Colors = mode.f16Colors;
    rjob.colors.f256Colors = mode.f256Colors;
    rjob.colors.sColors = StartColorMode(mode, sColors);

    // The view asked for, fitted to the picture.
    View base;
    base.iterations = ulIterations;
    base.colors = rjob.colors.sColors;
    View view;
    std::string message;
    if (!StartViewOf(startRequest, int(cx), int(cy), base, &view, &message)) {
        Complain(target + ": " + message);
        ReleasePicture();
        WinTerminate(hab);
        return 1;
    }
    if (fStartIterationsGiven) view.iterations = ulIterations;
    if (!startColouring.empty()) view.colouring = startColouring;
    view.colors = StartColorMode(mode, view.colors);
    rjob.hpsWindow = NULLHANDLE;
    rjob.hwndClient = NULLHANDLE;
    rjob.cxImage = cx;
    rjob.cyImage = cy;
    WriteJobView(&rjob, view);
    rjob.cxClient = rjob.cyClient = rjob.cyStatus = 0;
    rjob.fRestart = 1;
    rjob.fQuit = 0;
    DosSemSet(&rjob.semBusy);
    DosSemClear(&rjob.semStart);
    const LONG tidRender = BeginThread(RenderThread, abRenderStack, cbRenderStack, &rjob);
    if (tidRender == -1) {
        Complain(target + ": could not create the render thread");
        ReleasePicture();
        WinTerminate(hab);
        return 1;
    }

    AwaitPass(cx, cy);
    RequestEndAndWait(&rjob, tidRender);

    const std::vector<ViewChunk> chunks = ViewChunks(rjob.view, int(cx), int(cy));
    std::vector<PNGTEXT> aText;
    for (const ViewChunk& c : chunks) aText.push_back({c.pszKey, c.text.c_str()});
    const BOOL fSaved = GpiSaveBitmap(hbmPicture, pszFile, ULONG(aText.size()), aText.data(), szReason,
                                      sizeof szReason);
    if (fSaved) {
        // Nothing is left to lose: the render thread has ended and the file
        // is written, synced, closed and has its name. The picture and the
        // window system go with the process at once instead of one by one.
        std::fflush(nullptr);
        _exit(0);
    }
    Complain(target + ": " + szReason);

    ReleasePicture();
    WinTerminate(hab);
    return 1;
}
