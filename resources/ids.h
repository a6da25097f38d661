// Ids of the program's resources, menu commands and dialog controls.
#pragma once

// Icon and menu of the frame window.
inline constexpr unsigned ID_RESOURCE = 1;

// Menu commands.
inline constexpr unsigned short IDM_COORDS = 10;
inline constexpr unsigned short IDM_COLORS = 11;
inline constexpr unsigned short IDM_ITERATIONS = 12;
inline constexpr unsigned short IDM_ABOUT = 13;
inline constexpr unsigned short IDM_PALETTE = 14;
inline constexpr unsigned short IDM_SAVE = 20;
inline constexpr unsigned short IDM_COPY = 21;
inline constexpr unsigned short IDM_EXIT = 22;
inline constexpr unsigned short IDM_BACK = 23;
inline constexpr unsigned short IDM_FORWARD = 24;
inline constexpr unsigned short IDM_DEFAULTVIEW = 25;
inline constexpr unsigned short IDM_OPENLOCATION = 100;
inline constexpr unsigned short IDM_SAVELOCATION = 101;
inline constexpr unsigned short IDM_COPYLOCATION = 102;
inline constexpr unsigned short IDM_FULLSCREEN = 103;
inline constexpr unsigned short IDM_NOTICE = 104;
inline constexpr unsigned short IDM_JULIA = 105;
inline constexpr unsigned short IDM_ANTIALIAS = 106;
inline constexpr unsigned short IDM_DISTANCE = 107;

// Dialog templates.
inline constexpr unsigned IDD_COORDS = 30;
inline constexpr unsigned IDD_COLORS = 40;
inline constexpr unsigned IDD_ITERATIONS = 50;
inline constexpr unsigned IDD_ABOUT = 60;
inline constexpr unsigned IDD_PALETTE = 70;

// Controls of the Coordinates dialog.
inline constexpr unsigned short IDC_REAL_MIN = 31;
inline constexpr unsigned short IDC_REAL_MAX = 32;
inline constexpr unsigned short IDC_IMAG_MIN = 33;
inline constexpr unsigned short IDC_IMAG_MAX = 34;

// Controls of the Colors dialog.
inline constexpr unsigned short IDC_2COLORS = 41;
inline constexpr unsigned short IDC_16COLORS = 42;
inline constexpr unsigned short IDC_256COLORS = 43;

// Control of the Iterations dialog.
inline constexpr unsigned short IDC_ITERATIONS = 51;

// Controls of the Palette dialog: one radio group of the built-in palettes
// (IDC_PALETTE_FIRST and the ids after it, kPaletteRadios of them) and the
// file, the file's path and a button to browse for it; density, offset and
// inside colour; three pairs of radio buttons; the preview strip.
inline constexpr unsigned short IDC_PALETTE_FIRST = 71;
inline constexpr unsigned short kPaletteRadios = 10;  // ids 71 to 80
inline constexpr unsigned short IDC_PALETTE_FILE = 81;
inline constexpr unsigned short IDC_PALETTE_PATH = 82;
inline constexpr unsigned short IDC_PALETTE_BROWSE = 83;
inline constexpr unsigned short IDC_DENSITY = 84;
inline constexpr unsigned short IDC_OFFSET = 85;
inline constexpr unsigned short IDC_INSIDE = 86;
inline constexpr unsigned short IDC_MAP_LINEAR = 87;
inline constexpr unsigned short IDC_MAP_LOG = 88;
inline constexpr unsigned short IDC_SMOOTH = 89;
inline constexpr unsigned short IDC_BANDED = 90;
inline constexpr unsigned short IDC_SHADE_OFF = 91;
inline constexpr unsigned short IDC_SHADE_ON = 92;
inline constexpr unsigned short IDC_PALETTE_PREVIEW = 93;
