// Menu id 1: the menu bar with its submenus File, Options and View. A tab
// in a command's text starts the key that chooses it too.
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

const MENUITEMTEMPLATE amiMain[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, MIT_NONE, "~File"},
    {1, MIS_TEXT, 0, IDM_SAVE, "~Save Image...\tCtrl+S"},
    {1, MIS_TEXT, 0, IDM_COPY, "~Copy Image\tCtrl+C"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_OPENLOCATION, "~Open Location...\tCtrl+O"},
    {1, MIS_TEXT, 0, IDM_SAVELOCATION, "Save ~Location..."},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_EXIT, "E~xit\tAlt+F4"},
    {0, MIS_TEXT | MIS_SUBMENU, 0, MIT_NONE, "~Options"},
    {1, MIS_TEXT, 0, IDM_COORDS, "~Coordinates..."},
    {1, MIS_TEXT, 0, IDM_COLORS, "Co~lors..."},
    {1, MIS_TEXT, 0, IDM_ITERATIONS, "~Iterations..."},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_ABOUT, "~About..."},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_PALETTE, "~Palette..."},
    // Back, Forward and Default View are enabled while they can act.
    {0, MIS_TEXT | MIS_SUBMENU, 0, MIT_NONE, "~View"},
    {1, MIS_TEXT, MIA_DISABLED, IDM_BACK, "~Back\tAlt+Left"},
    {1, MIS_TEXT, MIA_DISABLED, IDM_FORWARD, "~Forward\tAlt+Right"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, MIA_DISABLED, IDM_DEFAULTVIEW, "~Default View\tHome"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_COPYLOCATION, "Copy ~Location\tCtrl+L"},
    {1, MIS_TEXT, 0, IDM_JULIA, "~Julia Set\tJ"},
    {1, MIS_TEXT, 0, IDM_FULLSCREEN, "F~ull Screen\tF11"},
    {1, MIS_TEXT, MIA_CHECKED, IDM_NOTICE, "Completion ~Notice"},
    {1, MIS_TEXT, 0, IDM_ANTIALIAS, "~Antialias"},
    // Distance shading of a palette's colours (greyed for the colour modes alone).
    {1, MIS_TEXT, MIA_DISABLED, IDM_DISTANCE, "Boundary De~tail\tB"},
};

}  // namespace

const MENUTEMPLATE mtMain = {850, sizeof amiMain / sizeof amiMain[0], amiMain};
