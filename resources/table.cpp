/*
 * Maps each resource's type and id to its data's address and size; menu and dialog sizes cover the
 * template struct alone, not its items.
 */
#include "resources/ids.h"
#include "resources/resources.h"

extern "C" const RESOURCE aresProgram[] = {
    {RT_POINTER, ID_RESOURCE, abIcon, sizeof abIcon},
    {RT_MENU, ID_RESOURCE, &mtMain, sizeof mtMain},
    {RT_DIALOG, IDD_COORDS, &dlgCoords, sizeof dlgCoords},
    {RT_DIALOG, IDD_COLORS, &dlgColors, sizeof dlgColors},
    {RT_DIALOG, IDD_ITERATIONS, &dlgIterations, sizeof dlgIterations},
    {RT_DIALOG, IDD_ABOUT, &dlgAbout, sizeof dlgAbout},
    {RT_DIALOG, IDD_PALETTE, &dlgPalette, sizeof dlgPalette},
};
extern "C" const ULONG cresProgram = sizeof aresProgram / sizeof aresProgram[0];
