/*
 * Does set arithmetic on areas of pels by cutting rectangles into smaller ones. Adding cuts the
 * newcomer against the stored rectangles, subtracting cuts the stored ones against what is taken
 * away, and both cut through AppendOutside. Pieces are not merged again, so two regions covering
 * the same pels may hold different lists.
 */
#include "platform/core/region.h"

#include <algorithm>

namespace plat {
namespace {

// Appends the parts of a that lie outside b (at most four: the rows above
// and below b, then the columns left and right of it within b's rows).
void AppendOutside(const PelRect& a, const PelRect& b, std::vector<PelRect>* out) {
    const PelRect common = Intersect(a, b);
    if (common.Empty()) {
        out->push_back(a);
        return;
    }
    // With a = {0, 0, 10, 10} and b = {2, 3, 4, 5} the pieces are {0, 0, 10, 3}, {0, 8, 10, 2},
    // {0, 3, 2, 5} and {6, 3, 4, 5}: 80 pels, the 100 of a less the 20 shared.
    if (common.y > a.y) out->push_back({a.x, a.y, a.w, common.y - a.y});
    if (common.Bottom() < a.Bottom()) out->push_back({a.x, common.Bottom(), a.w, a.Bottom() - common.Bottom()});
    if (common.x > a.x) out->push_back({a.x, common.y, common.x - a.x, common.h});
    if (common.Right() < a.Right()) out->push_back({common.Right(), common.y, a.Right() - common.Right(), common.h});
}

}  // namespace

bool operator==(const PelRect& a, const PelRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

PelRect Intersect(const PelRect& a, const PelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.Right(), b.Right()), y1 = std::min(a.Bottom(), b.Bottom());
    // Rectangles that only touch share no pel, so neighbours never cut each other.
    if (x0 >= x1 || y0 >= y1) return PelRect{};
    return PelRect{x0, y0, x1 - x0, y1 - y0};
}

PelRect Unite(const PelRect& a, const PelRect& b) {
    // An empty rectangle's position must not count: Bound starts from one at (0, 0), which would
    // otherwise stretch every result to the origin.
    if (a.Empty()) return b.Empty() ? PelRect{} : b;
    if (b.Empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.Right(), b.Right()), y1 = std::max(a.Bottom(), b.Bottom());
    return PelRect{x0, y0, x1 - x0, y1 - y0};
}

PelRect Region::Bound() const {
    PelRect bound;
    for (const PelRect& r : rects_) bound = Unite(bound, r);
    return bound;
}

void Region::Add(const PelRect& r) {
    if (r.Empty()) return;
    // What of r no rectangle holds yet, piece by piece.
    std::vector<PelRect> pieces{r}, next;
    // Stored rectangles stay as they are; r shrinks against each in turn, and nothing is added
    // once it is wholly covered.
    for (const PelRect& have : rects_) {
        next.clear();
        for (const PelRect& p : pieces) AppendOutside(p, have, &next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Add(const Region& other) {
    for (const PelRect& r : other.rects_) Add(r);
}

void Region::Subtract(const PelRect& r) {
    if (r.Empty()) return;
    std::vector<PelRect> left;
    // Cutting disjoint rectangles leaves disjoint pieces, so no further check is needed.
    for (const PelRect& have : rects_) AppendOutside(have, r, &left);
    rects_.swap(left);
}

void Region::Subtract(const Region& other) {
    for (const PelRect& r : other.rects_) Subtract(r);
}

Region Region::Intersected(const PelRect& r) const {
    Region out;
    for (const PelRect& have : rects_) {
        const PelRect common = Intersect(have, r);
        if (!common.Empty()) out.rects_.push_back(common);  // still disjoint
    }
    return out;
}

Region Region::Intersected(const Region& other) const {
    Region out;
    for (const PelRect& r : other.rects_) {
        const Region part = Intersected(r);
        // The rectangles of other are disjoint, so the parts can be appended without Add's
        // cutting.
        out.rects_.insert(out.rects_.end(), part.rects_.begin(), part.rects_.end());
    }
    return out;
}

bool Region::Contains(int x, int y) const {
    for (const PelRect& r : rects_)
        if (x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom()) return true;
    return false;
}

}  // namespace plat
