#pragma once
// Nearest-colour search over a palette of up to 256 colours.
#include <array>
#include <cstdint>
#include <vector>

namespace tr {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class PaletteSearch {
public:
    explicit PaletteSearch(const std::vector<Rgb>& palette);

    // Index (into the palette as given) of the entry nearest to (r, g, b) in
    // squared Euclidean distance; ties go to the lower index.
    int nearest(float r, float g, float b) const;

private:
    struct Entry {
        float key; // the sort channel's value
        float r, g, b;
        int index;
    };
    std::vector<Entry> sorted_;
    int axis_ = 1; // 0 = R, 1 = G, 2 = B
};

} // namespace tr
