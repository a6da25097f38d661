/*
 * Computes focus moves as index arithmetic: TabStops builds the sorted list that NextTabStop
 * searches, and NextInGroup steps within one group.
 */
#include "platform/core/dlg_rules.h"

#include <algorithm>
#include <map>

namespace plat {

std::vector<std::size_t> TabStops(const std::vector<ItemState>& items) {
    std::vector<std::size_t> stops;
    std::map<int, std::size_t> groupStop;  // radio group -> its stop
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemState& it = items[i];
        if (!it.canFocus) continue;
        if (it.radio) {
            auto found = groupStop.find(it.group);
            // The first focusable button holds the group's stop until a checked one replaces it.
            if (found == groupStop.end())
                groupStop[it.group] = i;
            else if (it.checked && !items[found->second].checked)
                found->second = i;
        } else if (it.tabStop) {
            stops.push_back(i);
        }
    }
    for (const auto& g : groupStop) stops.push_back(g.second);
    // Group stops were appended last; NextTabStop's binary searches need ascending order.
    std::sort(stops.begin(), stops.end());
    return stops;
}

std::size_t NextTabStop(const std::vector<std::size_t>& stops, long cur, bool fNext) {
    if (fNext) {
        // cur need not be a stop: with stops 2, 5, 9 and cur 6, Tab gives 9, Backtab 5.
        auto up = std::upper_bound(stops.begin(), stops.end(), cur,
                                   [](long c, std::size_t s) { return c < long(s); });
        return up == stops.end() ? stops.front() : *up;
    }
    auto lo = std::lower_bound(stops.begin(), stops.end(), cur,
                               [](std::size_t s, long c) { return long(s) < c; });
    return (cur < 0 || lo == stops.begin()) ? stops.back() : *(lo - 1);
}

std::size_t NextInGroup(std::size_t n, std::size_t cur, bool fBack) {
    // Adding n - 1 steps back without unsigned wraparound: n 4, cur 0 gives 3.
    return (cur + (fBack ? n - 1 : 1)) % n;
}

}  // namespace plat
