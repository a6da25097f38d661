#include "window/program.h"

#include <cstdio>
#include <cstdlib>

#include "resources/ids.h"
#include "window/client.h"

HAB hab;

namespace {

// The standard frame without the accelerator table: title bar, system
// menu, menu, sizing border, minimise and maximise buttons, shell position,
// task list, icon.
constexpr ULONG flStandardNoAccel = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                                    FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION |
                                    FCF_TASKLIST | FCF_ICON;
static_assert(flStandardNoAccel == 0x4C3F);
ULONG flFrameFlags = flStandardNoAccel;

constexpr PCSZ szClientClass = "Korvidax";
// The title bar's text and the task list's name of the window.
constexpr PCSZ szTitle = "KORVIDAX";

}  // namespace

int ProgramMain() {
    hab = WinInitialize(0);
    if (!hab) {
        // No display to open the window on (the host would otherwise end
        // the process with its own messages and an abort).
        const char* pszDisplay = std::getenv("DISPLAY");
        if (pszDisplay)
            std::fprintf(stderr, "korvidax: cannot open the display: DISPLAY is \"%s\"\n", pszDisplay);
        else
            std::fprintf(stderr, "korvidax: cannot open the display: DISPLAY is not set\n");
        return 1;
    }
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, szClientClass, ClientWndProc, CS_SIZEREDRAW, 0);

    // The client's creation (render thread included) runs inside this call;
    // a refused client makes it fail.
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrameFlags, szClientClass,
                                        szTitle, 0, 0, ID_RESOURCE, &hwndClient);
    if (hwndFrame) {
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
        // The client stops the render thread and releases its graphics
        // objects before this returns.
        WinDestroyWindow(hwndFrame);
    }

    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
