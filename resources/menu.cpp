// Menu id 1: the menu bar with its one submenu, Options.
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

const MENUITEMTEMPLATE amiMain[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, MIT_NONE, "~Options"},
    {1, MIS_TEXT, 0, IDM_COORDS, "~Coordinates..."},
    {1, MIS_TEXT, 0, IDM_COLORS, "Co~lors..."},
    {1, MIS_TEXT, 0, IDM_ITERATIONS, "~Iterations..."},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_ABOUT, "~About..."},
};

}  // namespace

const MENUTEMPLATE mtMain = {850, sizeof amiMain / sizeof amiMain[0], amiMain};
