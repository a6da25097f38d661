// The dialog manager's keyboard rules, on plain records of the items:
//
// - Tab and Backtab walk the tab stops in template order. A tab stop is an
//   item with WS_TABSTOP, and each radio group counts as one stop: its
//   checked button (or, if none is checked, its first one that can take the
//   focus), whether or not its buttons carry WS_TABSTOP, so that a group is
//   always reachable from the keyboard.
// - The arrow keys move among the buttons of a radio group that can take
//   the focus, wrapping.
#pragma once

#include <cstddef>
#include <vector>

namespace plat {

// What the rules need of one dialog item.
struct ItemState {
    bool canFocus = false;  // enabled, shown and able to take the focus
    bool tabStop = false;   // WS_TABSTOP
    bool radio = false;     // an automatic radio button
    int group = 0;          // index of the item that starts its group
    bool checked = false;   // a radio button's check
};

// The tab stops, as ascending indices into items (in template order).
std::vector<std::size_t> TabStops(const std::vector<ItemState>& items);

// The stop that Tab (fNext) or Backtab goes to from item cur (-1: the focus
// is on no item), given the stops of TabStops (not empty).
std::size_t NextTabStop(const std::vector<std::size_t>& stops, long cur, bool fNext);

// The position an arrow key goes to from position cur among the n buttons
// of a group: back (Up, Left) or on (Down, Right), wrapping.
std::size_t NextInGroup(std::size_t n, std::size_t cur, bool fBack);

// Dialog units to host pixels: x in quarters of the dialog font's average
// character width, y in eighths of its height, rounded half away from 0.
struct DialogUnits {
    int cxChar = 8;
    int cyChar = 16;
    int X(int dx) const { return (dx * cxChar + (dx >= 0 ? 2 : -2)) / 4; }
    int Y(int dy) const { return (dy * cyChar + (dy >= 0 ? 4 : -4)) / 8; }
};

}  // namespace plat
