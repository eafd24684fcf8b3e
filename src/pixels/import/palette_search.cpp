// Exact nearest-colour search that looks at few entries: the palette is
// sorted along its widest channel, the search starts at the query's place in
// that order and walks outwards in both directions, and a direction stops as
// soon as the difference in the sort channel alone already exceeds the best
// distance found. For photographic palettes this visits a few dozen of the
// 256 entries instead of all of them, and the answer is still the exact
// nearest entry.
#include "pixels/import/palette_search.h"

#include <algorithm>
#include <limits>

namespace tr {

PaletteSearch::PaletteSearch(const std::vector<Rgb>& palette)
{
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    for (const Rgb& c : palette) {
        const int v[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    axis_ = 1;
    for (int k = 0; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis_] - lo[axis_])
            axis_ = k;
    sorted_.reserve(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        const Rgb& c = palette[i];
        const float v[3] = {float(c.r), float(c.g), float(c.b)};
        sorted_.push_back({v[axis_], v[0], v[1], v[2], int(i)});
    }
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

int PaletteSearch::nearest(float r, float g, float b) const
{
    if (sorted_.empty())
        return 0;
    const float q[3] = {r, g, b};
    const float key = q[axis_];
    const int n = int(sorted_.size());
    int start = int(std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                     [](const Entry& e, float k) { return e.key < k; })
                    - sorted_.begin());
    float best = std::numeric_limits<float>::max();
    int bestIndex = 0;
    auto consider = [&](const Entry& e) {
        const float dr = e.r - r, dg = e.g - g, db = e.b - b;
        const float d = dr * dr + dg * dg + db * db;
        if (d < best || (d == best && e.index < bestIndex)) {
            best = d;
            bestIndex = e.index;
        }
    };
    int up = start, down = start - 1;
    while (up < n || down >= 0) {
        if (up < n) {
            const float dk = sorted_[size_t(up)].key - key;
            if (dk * dk > best)
                up = n;
            else
                consider(sorted_[size_t(up++)]);
        }
        if (down >= 0) {
            const float dk = key - sorted_[size_t(down)].key;
            if (dk * dk > best)
                down = -1;
            else
                consider(sorted_[size_t(down--)]);
        }
    }
    return bestIndex;
}

} // namespace tr
