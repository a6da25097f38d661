// The dialog procedures, one unit each.
#pragma once

#include "platform/platform.h"

MRESULT CoordsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ColorsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IterDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// IDD_PALETTE; the creation parameter is the Colouring (render/palette.h)
// to show and, on OK, to change.
MRESULT PaletteDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
