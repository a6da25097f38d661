// The dialog procedures, one unit each, and what the editing ones are
// handed with WM_INITDLG: a view value (or a part of one) that OK writes and
// Cancel leaves alone.
#pragma once

#include "platform/platform.h"
#include "view/view.h"

// The Coordinates dialog's data: the view, shown as the four bounds of the
// cx x cy image it is drawn on. OK writes the view the typed bounds give
// (fitted to the image); OK without an edit leaves it exactly as it was.
struct COORDSEDIT {
    View view;
    LONG cx, cy;
};

MRESULT CoordsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Handed a JobColors (render/job.h): the modes allowed and the one chosen.
MRESULT ColorsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Handed a ULONG: the iteration limit, 1 to kMaxIterations.
MRESULT IterDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// IDD_PALETTE; the creation parameter is the Colouring (render/palette.h)
// to show and, on OK, to change.
MRESULT PaletteDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
