/*
 * Sets up and tears down the window thread, and polls for message boxes: each WatchBoxes call
 * handles at most one box and then schedules the next call.
 */
#include "tests/support/client_window.h"

#include "window/client.h"

void ClientWindowSystem::SetUp() {
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Korvidax", ClientWndProc, CS_SIZEREDRAW, 0);
}

void ClientWindowSystem::TearDown() {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

void WatchBoxes(std::shared_ptr<BoxWatch> watch) {
    if (watch->stop) return;
    HWND hwnd = ptest::ActiveModal();
    ptest::MessageBoxInfo info;
    if (hwnd && ptest::QueryMessageBox(hwnd, &info)) {
        watch->boxes.push_back(info);
        watch->titles.push_back(ptest::HostTitle(hwnd));
        watch->shown.push_back(ptest::ShownMessageBoxText(hwnd));
        if ((info.style & 0x000F) == MB_YESNO)
            ptest::AnswerMessageBox(hwnd, watch->fYes);
        else
            ptest::CloseMessageBox(hwnd);
    }
    // The lambda's copy of the pointer keeps the watch alive between calls; once stop is set, the
    // pending call returns without scheduling another.
    ptest::Later([watch] { WatchBoxes(watch); }, 10);
}
