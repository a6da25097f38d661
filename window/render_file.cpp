// A picture rendered from the command line: the render thread runs one pass
// on an off-screen image of the size asked for, with no window to copy its
// bands to, and the finished image goes to a PNG file. The image is made
// as the window's is and gets the same pels (from the 1-pel size alone, as
// nobody sees the coarse ones), so the file holds the pels the window
// would show for that view and size; it is encoded from the image itself.
// A name ending in .exr asks for the raw data instead (window/render_raw.h).
#include "window/render_file.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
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
#include "window/render_raw.h"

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

// Waits until the render thread has ended its pass (of the 1-pel size
// alone, as for any job with no window); on a terminal, shows how far it
// is once the picture has taken longer than half a second.
void AwaitPass(LONG cy) {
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
        const double share = FinalPassShare(cBandsRendered.load() - cBandsBefore, cy);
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

// The view asked for, fitted to the picture, with the limit, colours,
// colouring and antialiasing the command line gives.
bool ViewAsked(LONG cx, LONG cy, ULONG ulIterations, SHORT sColors, View* pview, std::string* pmessage) {
    View base;
    base.iterations = ulIterations;
    base.colors = sColors;
    if (!StartViewOf(startRequest, int(cx), int(cy), base, pview, pmessage)) return false;
    if (fStartIterationsGiven) pview->iterations = ulIterations;
    if (!startColouring.empty()) pview->colouring = startColouring;
    if (startSupersample > 0) pview->antialias = std::uint8_t(startSupersample);
    return true;
}

// FILE.exr: the raw data, with no window system at all. A folder that is
// not there or cannot be written to, or a name that is a folder, is told
// before the work.
int RenderRawToFile(const std::string& target, PCSZ pszFile, LONG cx, LONG cy, ULONG ulIterations,
                    SHORT sColors) {
    const std::filesystem::path path(pszFile);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        Complain(target + ": is a folder");
        return 1;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        Complain(target + ": cannot write in " + folder.string() + ": " + std::strerror(errno));
        return 1;
    }
    View view;
    std::string message;
    if (!ViewAsked(cx, cy, ulIterations, sColors > 0 ? sColors : SHORT(256), &view, &message)) {
        Complain(target + ": " + message);
        return 1;
    }
    const RawRender r = RenderRawFile(pszFile, view, int(cx), int(cy), isatty(STDERR_FILENO) != 0);
    if (!r.error.empty()) {
        Complain(target + ": " + r.error);
        return 1;
    }
    if (!r.note.empty()) Complain(target + ": " + r.note);
    return 0;
}

}  // namespace

int RenderToFile(PCSZ pszFile, LONG cx, LONG cy, ULONG ulIterations, SHORT sColors) {
    const std::string target = "--render " + EscapedText(pszFile);
    if (IsRawFileName(pszFile)) return RenderRawToFile(target, pszFile, cx, cy, ulIterations, sColors);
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
    // The job as the client completes it, with no window: nothing to copy
    // bands to (a client of size 0) and nobody to tell of the completion.
    LONG lColors = 0;
    DevQueryCaps(hdcPicture, CAPS_COLORS, 1, &lColors);
    ColorMode mode = ColorModeFromCount(lColors);
    rjob.colors.f16Colors = mode.f16Colors;
    rjob.colors.f256Colors = mode.f256Colors;
    rjob.colors.sColors = StartColorMode(mode, sColors);

    View view;
    std::string message;
    if (!ViewAsked(cx, cy, ulIterations, rjob.colors.sColors, &view, &message)) {
        Complain(target + ": " + message);
        ReleasePicture();
        WinTerminate(hab);
        return 1;
    }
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

    AwaitPass(cy);
    RequestEndAndWait(&rjob, tidRender);

    const std::vector<ViewChunk> chunks = ViewChunks(rjob.view, int(cx), int(cy));
    std::vector<PNGTEXT> aText;
    for (const ViewChunk& c : chunks) aText.push_back({c.pszKey, c.text.c_str()});
    // The render thread has ended: nothing draws on the picture any more,
    // so it is encoded where it lies, with no copy (and no memory set aside
    // for one).
    const BOOL fSaved = GpiSaveBitmapInPlace(hbmPicture, pszFile, ULONG(aText.size()), aText.data(), szReason,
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
