// Rebuilding a game-sized dictionary around one edit: each edit's time
// against one plain copy of the dictionary's bytes, its floor (every edit
// writes a whole new dictionary). Medians and bests of several runs.
//
//   rebuild_bench
#include "formats/dictionary_rebuild.h"
#include "formats/texture_record_writer.h"
#include "sample_game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using tr::sample::Bytes;

namespace {

constexpr int Textures = 200;
constexpr int Side = 256;   // pixels
constexpr int Levels = 9;   // 256 down to 1
// Odd, so the sorted times have a true middle: runs[9 / 2] is runs[4], with four runs on either
// side.
constexpr int Runs = 9;

// Both in seconds; main multiplies by 1e3 when it prints them.
struct Figures {
    double median = 0, best = 0;
};

// Calls step Runs times with no untimed warm-up, so the first, colder call counts too; the median
// keeps one slow run from setting the figure.
Figures timed(const std::function<size_t()>& step)
{
    std::vector<double> runs;
    // Adding up the returned sizes and testing the sum below keeps each step's result in use.
    size_t sink = 0;
    for (int k = 0; k < Runs; ++k) {
        const auto start = std::chrono::steady_clock::now();
        sink += step();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    if (sink == 0)
        std::puts("(nothing written)");
    return {runs[runs.size() / 2], runs.front()};
}

} // namespace

int main()
{
    std::vector<Bytes> records;
    // Odd t gives DXT5 and even t DXT1, so the middle texture replaced below, number 100, is DXT1.
    for (int t = 0; t < Textures; ++t)
        records.push_back(tr::sample::kindRecord("tex" + std::to_string(t), Side, Side,
                                                 {t % 2 ? tr::RasterLayout::Dxt5 : tr::RasterLayout::Dxt1, Levels}, t));
    const Bytes dictionary = tr::sample::dictionary(records);
    // Twice the side needs one more level to reach 1 pixel: 512 halves down to 1 in 10 levels.
    const Bytes grown = tr::sample::kindRecord("grown", 2 * Side, 2 * Side, {tr::RasterLayout::Dxt5, Levels + 1}, 1);
    std::printf("dictionary: %d textures (%dx%d DXT1/DXT5, %d levels), %.1f MB\n", Textures, Side, Side, Levels,
                double(dictionary.size()) / 1e6);

    // The copy is allocated, filled and freed inside the timed call.
    const Figures floor = timed([&] { return Bytes(dictionary.begin(), dictionary.end()).size(); });
    struct Step {
        const char* name;
        std::function<size_t()> run;
    };
    // The dictionary is const and captured by reference, so every run of every step starts from
    // the same bytes.
    const Step steps[] = {
        {"split", [&] { return tr::splitDictionary(dictionary).records.size(); }},
        {"replace middle by a larger", [&] { return tr::replaceDictionaryTexture(dictionary, Textures / 2, grown).size(); }},
        {"add at the end", [&] { return tr::addDictionaryTexture(dictionary, grown).size(); }},
        {"remove the first", [&] { return tr::removeDictionaryTexture(dictionary, 0).size(); }},
        {"rename the last", [&] { return tr::renameDictionaryTexture(dictionary, Textures - 1, "renamed", std::nullopt).size(); }},
    };
    std::printf("%-28s %10s %10s %8s\n", "step", "median ms", "best ms", "/copy");
    std::printf("%-28s %10.2f %10.2f %8.2f\n", "copy (floor)", floor.median * 1e3, floor.best * 1e3, 1.0);
    for (const Step& s : steps) {
        const Figures f = timed(s.run);
        std::printf("%-28s %10.2f %10.2f %8.2f\n", s.name, f.median * 1e3, f.best * 1e3, f.median / floor.median);
    }
    return 0;
}
