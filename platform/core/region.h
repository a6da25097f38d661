// Rectangles and regions of pels: update regions, the area a paint may
// draw in, the parts of a surface a drawing changed. A region is a list of
// rectangles that never overlap; operations keep it so. The coordinates
// are whatever the owner uses (client pels, or image rows top-down): the
// region does not care which way y runs.
#pragma once

#include <vector>

namespace plat {

// The w x h rectangle whose first pel is (x, y); empty if w or h is 0 or less.
struct PelRect {
    int x = 0, y = 0, w = 0, h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    int Right() const { return x + w; }   // one past the last column
    int Bottom() const { return y + h; }  // one past the last row
};

bool operator==(const PelRect& a, const PelRect& b);
// The common part of a and b (empty if none).
PelRect Intersect(const PelRect& a, const PelRect& b);
// The smallest rectangle holding both (an empty one adds nothing).
PelRect Unite(const PelRect& a, const PelRect& b);

class Region {
public:
    Region() = default;
    Region(const PelRect& r) { Add(r); }  // NOLINT: a rectangle is a region

    bool Empty() const { return rects_.empty(); }
    const std::vector<PelRect>& Rects() const { return rects_; }
    // The smallest rectangle holding the region (empty for an empty one).
    PelRect Bound() const;

    void Add(const PelRect& r);
    void Add(const Region& other);
    void Subtract(const PelRect& r);
    void Subtract(const Region& other);
    // What of the region lies inside r.
    Region Intersected(const PelRect& r) const;
    Region Intersected(const Region& other) const;
    bool Contains(int x, int y) const;

private:
    std::vector<PelRect> rects_;  // pairwise disjoint, none empty
};

}  // namespace plat
