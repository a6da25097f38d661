// The end of a pass and the way there: the completion notice (the box the
// specified actions end with, or a note in the status line after the
// navigation added since) and the progress of a long pass in the status
// line.
#pragma once

#include "platform/platform.h"

// The completion box is shown for the passes of the specified actions
// (start-up, the two-click zoom, the Options dialogs) while this is TRUE:
// View -> Completion Notice, --no-notice.
extern BOOL fCompletionNotice;

// The completed passes the client has been told of (WM_IMAGECOMPLETE),
// whether they ended with the box or with the note.
extern ULONG cCompletions;

// Timers of the client (the wheel's is 1, the size's 2).
inline constexpr ULONG ID_PROGRESS_TIMER = 3;
inline constexpr ULONG ID_NOTICE_TIMER = 4;

// A new pass has been requested: its time is taken from now, and its
// progress is shown once it takes longer than half a second.
void NotePassRequested(HWND hwnd);
// WM_IMAGECOMPLETE: the box or the note.
MRESULT ClientImageComplete(HWND hwnd);
// WM_TIMER of the progress and of a notice that waits for another modal
// window to close.
void ProgressTick(HWND hwnd);
void NoticeTick(HWND hwnd);
// View -> Completion Notice: turns the box on or off for this run.
void ToggleCompletionNotice(HWND hwnd);
// Shows the toggle's state in the View menu.
void UpdateNoticeMenu(HWND hwnd);
