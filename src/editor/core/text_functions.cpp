#include "editor/core/text_functions.h"

namespace tr {

namespace {

// The highest field number Split hands out; callers cut lines of seven.
constexpr int MaxSplitIndex = 100;

} // namespace

std::string Split(std::string_view data, char separator, int index)
{
    if (index < 1 || index > MaxSplitIndex)
        return {};
    int field = 1;
    size_t start = 0;
    while (field < index) {
        const size_t cut = data.find(separator, start);
        if (cut == std::string_view::npos)
            return {};
        start = cut + 1;
        ++field;
    }
    const size_t end = data.find(separator, start);
    return std::string(data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

} // namespace tr
