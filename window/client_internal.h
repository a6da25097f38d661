// State and message handlers of the client window procedure, shared by the
// units of window/ (client.cpp, paint.cpp, zoom.cpp). One client window
// exists, so its state is one static set of variables.
#pragma once

#include "platform/platform.h"

// Device contexts and the off-screen image, made at creation.
extern HDC hdcWindow;
extern HDC hdcMemory;
extern HBITMAP hbmImage;

// Status-line geometry, measured at creation: the advance width of the
// status text and the descender of its font.
extern SHORT cxStatusText;
extern SHORT cyDescender;

// The text buffer of the status line and the pointer readout.
inline constexpr int CCH_BUFFER = 80;
extern CHAR szBuffer[CCH_BUFFER];

// The timer that tells the client's size has settled (the wheel's is 1).
inline constexpr ULONG ID_SIZE_TIMER = 2;
// The size has been still for a while: the image takes it.
void SizeSettled(HWND hwnd);

// Writes a short note into the status line where the pointer readout goes
// (until the pointer moves).
void ShowStatusNote(HWND hwnd, PCSZ pszNote);

// Zoom selection: in progress (the window thread then holds the critical
// section and the pointer capture), the fixed corner and the moving one.
extern USHORT fSelecting;
// The selection being ended was made by a drag (not two clicks).
extern USHORT fDragSelection;
extern POINTL ptlAnchor;
extern POINTL ptlCurrent;

// The render thread's id, -1 when it was not started (a failed start
// leaves nothing to wait for when the window goes).
extern LONG tidRender;

MRESULT ClientCreate(HWND hwnd);
MRESULT ClientSize(HWND hwnd, MPARAM mp2);
MRESULT ClientDestroy(HWND hwnd);
// The image has taken a size from the client (until then it is the
// bitmap's, and its picture will be drawn again at the client's size).
BOOL ImageSized();
MRESULT ClientPaint(HWND hwnd);
MRESULT ClientMouseMove(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ClientButton1DblClk(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ClientButton1Down(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ClientChar();

// Inverts the pels of the rectangle between the two corners; nothing when
// they share an x or a y.
void InvertZoomRect(HPS hps, POINTL ptl1, POINTL ptl2);
// Ends a zoom selection without zooming: takes the band off, releases the
// capture and leaves the critical section held since the selection began.
void EndSelection();
