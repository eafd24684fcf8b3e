// The adaptive tree's rare steps: its starting shape, which both sides must
// share, and the halving rebuild, whose order of inner nodes decides every
// code after it.
#include "container/lzh_adaptive_tree.h"

#include <cstring>
#include <iterator>

namespace tr::lzh {

void AdaptiveTree::start()
{
    for (int i = 0; i < SymbolCount; ++i) {
        freq_[i] = 1;
        son_[i] = i + NodeCount;
        parent_[i + NodeCount] = i;
    }
    for (int i = 0, j = SymbolCount; j <= Root; i += 2, ++j) {
        freq_[j] = freq_[i] + freq_[i + 1];
        son_[j] = i;
        parent_[i] = parent_[i + 1] = j;
    }
    std::fill(std::begin(freq_) + NodeCount, std::end(freq_), FrequencySentinel);
    parent_[Root] = 0;
    refreshGrandsons();
}

void AdaptiveTree::refreshGrandsons()
{
    for (int i = 0; i < NodeCount; ++i) {
        if (son_[i] < NodeCount) {
            grandson_[i][0] = son_[son_[i]];
            grandson_[i][1] = son_[son_[i] + 1];
        }
    }
}

// Leaves move to the front with halved counts (never below 1); the inner
// nodes are rebuilt pairwise and each slotted in behind the last node of
// no greater frequency, so the array stays sorted.
void AdaptiveTree::rebuild()
{
    int j = 0;
    for (int i = 0; i < NodeCount; ++i) {
        if (son_[i] >= NodeCount) {
            freq_[j] = (freq_[i] + 1) / 2;
            son_[j] = son_[i];
            ++j;
        }
    }
    for (int i = 0, n = SymbolCount; n < NodeCount; i += 2, ++n) {
        const unsigned f = freq_[i] + freq_[i + 1];
        int k = n - 1;
        while (f < freq_[k])
            --k;
        ++k;
        std::memmove(&freq_[k + 1], &freq_[k], size_t(n - k) * sizeof freq_[0]);
        std::memmove(&son_[k + 1], &son_[k], size_t(n - k) * sizeof son_[0]);
        freq_[k] = f;
        son_[k] = i;
    }
    for (int i = 0; i < NodeCount; ++i) {
        const int k = son_[i];
        parent_[k] = i;
        if (k < NodeCount)
            parent_[k + 1] = i;
    }
    refreshGrandsons();
}

} // namespace tr::lzh
