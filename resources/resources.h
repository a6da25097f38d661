// The program's compiled-in resources; resources/table.cpp lists them in
// the resource table that the platform layer looks them up in.
#pragma once

#include "platform/platform.h"

// Menu id 1: the menu bar with the Options submenu (menu.cpp).
extern const MENUTEMPLATE mtMain;
// Icon id 1: the 1,056-byte monochrome icon (icon.cpp, made by resources/icon_gen/make_icon).
extern const BYTE abIcon[1056];
// Dialog templates 30, 40, 50, 60, 70 (dialogs.cpp).
extern const DLGTEMPLATE dlgCoords;
extern const DLGTEMPLATE dlgColors;
extern const DLGTEMPLATE dlgIterations;
extern const DLGTEMPLATE dlgAbout;
extern const DLGTEMPLATE dlgPalette;
