// The compressor's match finder against the reference trie: both walk the
// same input the way the compressor does, and after every insertion they
// must report the same match length and position. Only then is every
// compressed stream, and so every mod file, unchanged byte for byte. The
// inputs are chosen where the trie's bookkeeping is busiest: few symbols
// (deep tries, many splits and removals), long runs (matches of the full 256
// bytes, leaves replaced), periods near the window and match sizes, the
// window sliding several times, the end of input inside a match, and texture
// records of every kind as a mod holds them.
#include "container/lh5_match_finder.h"
#include "container/lh5_reference_trie.h"
#include "container/lh5_test_support.h"
#include "container/rle_lzh_harness.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;
using lh5::DictionarySize;
using lh5::MaxMatch;

struct Found {
    int length;
    int position;
    bool operator==(const Found&) const = default;
};

// The compressor's walk (lh5_compress.cpp): strings start at 8448, the upper
// half of the window moves down when pos reaches 16384, a match is capped at
// the bytes left, and a match taken is passed over position by position. The
// finder sees each window byte the compressor would give it; `found` gets
// its answer after every insertion.
// A finder given is reset and reused, as the compressor reuses its finder
// from one stream to the next; otherwise a new one walks.
template <typename Finder>
std::vector<Found> walk(const Bytes& input, Finder* reused = nullptr)
{
    std::unique_ptr<Finder> made;
    if constexpr (requires(Finder& x) { x.reset(); }) {
        if (reused)
            reused->reset();
    }
    if (!reused)
        made = std::make_unique<Finder>();
    Finder* const f = reused ? reused : made.get();
    size_t next = 0;
    auto readInto = [&](int at, int count) {
        int n = 0;
        while (n < count && next < input.size())
            f->text[at + n++] = input[next++];
        return n;
    };
    std::vector<Found> found;
    found.reserve(input.size());
    auto note = [&] { found.push_back({f->matchLength, f->matchPosition}); };
    int remainder = 0;
    auto advance = [&] {
        --remainder;
        if (++f->pos == 2 * DictionarySize) {
            std::memmove(&f->text[0], &f->text[DictionarySize], DictionarySize + MaxMatch);
            remainder += readInto(DictionarySize + MaxMatch, DictionarySize);
            f->pos = DictionarySize;
        }
        f->deleteNode();
        f->insertNode();
        note();
    };
    constexpr int Start = DictionarySize + MaxMatch;
    remainder = readInto(Start, DictionarySize);
    if (remainder == 0)
        return found;
    std::memset(&f->text[Start + remainder], ' ', size_t(Finder::WindowSize - Start - remainder));
    f->pos = Start;
    f->matchLength = 0;
    f->matchPosition = 0;
    f->insertNode();
    note();
    while (remainder > 0) {
        const int lastLength = f->matchLength;
        advance();
        if (f->matchLength > remainder)
            f->matchLength = remainder;
        if (f->matchLength <= lastLength && lastLength >= lh5::Threshold) {
            for (int k = lastLength - 1; k > 0; --k)
                advance();
            if (f->matchLength > remainder)
                f->matchLength = remainder;
        }
    }
    return found;
}

void expectSameMatches(const std::vector<Found>& ours, const std::vector<Found>& reference)
{
    if (ours == reference)
        return;
    // Name the first insertion where they part.
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i], reference[i]) << "insertion " << i << " of " << ours.size() << ": length "
                                         << ours[i].length << " at " << ours[i].position << ", the reference "
                                         << reference[i].length << " at " << reference[i].position;
    }
}

struct Case {
    std::string name;
    Bytes input;
};

Bytes randomBytes(size_t size, int symbols, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes v(size);
    for (uint8_t& b : v)
        b = uint8_t(rng() % uint32_t(symbols));
    return v;
}

// Runs of one byte, 1 to 700 long: full-length matches, replaced leaves,
// and runs that stop just short of or just past 256.
Bytes runs(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes v;
    while (v.size() < size)
        v.insert(v.end(), 1 + rng() % 700, uint8_t(rng() % 3));
    v.resize(size);
    return v;
}

// A random pattern repeated with the given period, one byte in `mutateEvery`
// changed, so matches stop at scattered places.
Bytes periodic(size_t size, size_t period, uint32_t mutateEvery, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes pattern(period);
    for (uint8_t& b : pattern)
        b = uint8_t(rng() % 8);
    Bytes v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = rng() % mutateEvery == 0 ? uint8_t(rng()) : pattern[i % period];
    return v;
}

Bytes textureRecords()
{
    using L = RasterLayout;
    Bytes all;
    int seed = 1;
    for (const sample::RecordShape& shape :
         std::vector<sample::RecordShape>{{L::Palette8, 1}, {L::Palette4, 1}, {L::Rgb565, 6}, {L::Argb1555, 1},
                                          {L::Argb4444, 1}, {L::Bgra8888, 7}, {L::Bgr888, 1}, {L::Lum8, 1},
                                          {L::Dxt1, 8}, {L::Dxt3, 1}, {L::Dxt5, 6}}) {
        const sample::Bytes r = sample::kindRecord("tex" + std::to_string(seed), 128, 64, shape, seed);
        all.insert(all.end(), r.begin(), r.end());
        ++seed;
    }
    return all;
}

TEST(Lh5MatchFinder, SameMatchAsTheReferenceTrieAtEveryPosition)
{
    // The window slides three times (after 7936 bytes, then every 8192):
    // the later slides meet nodes carried through an earlier one, every case
    // a slide can meet; more slides only repeat them.
    constexpr size_t Long = 3 * DictionarySize + 1234;
    std::vector<Case> cases;
    for (int symbols : {2, 4, 16, 256})
        cases.push_back({"random over " + std::to_string(symbols) + " symbols", randomBytes(Long, symbols, 11)});
    cases.push_back({"runs", runs(Long, 12)});
    for (size_t period : {1, 3, 7, 64, 255, 256, 257, 4095, 8191, 8192, 8193})
        cases.push_back({"period " + std::to_string(period), periodic(Long, period, 97, uint32_t(period))});
    cases.push_back({"period 5, never changed", periodic(Long, 5, 1u << 31, 5)});
    for (Sample kind : {Sample::Flat, Sample::Texture16, Sample::Texture32, Sample::Paletted8, Sample::EscapeBytes,
                        Sample::FarRepeats})
        cases.push_back({"sample " + std::to_string(int(kind)), makeSample(kind, Long, 13)});
    cases.push_back({"prose", makeText(Long)});
    cases.push_back({"texture records of every kind", textureRecords()});
    // Inputs that end inside a match and just past a window slide, where
    // matches are capped and the window holds stale bytes beyond the end.
    for (size_t size : {1, 2, 3, 300, 8192, 8193, 16384, 16385, 24577})
        cases.push_back({"runs cut at " + std::to_string(size), runs(size, 14)});
    for (size_t size : {8193, 16385, 24577})
        cases.push_back({"period 9 cut at " + std::to_string(size), periodic(size, 9, 1u << 31, 9)});

    // Every walk is a function of its input and its own finder alone (the
    // inputs are only read), so the walks run on threads of their own and
    // are compared here afterwards: on however few processors, contention
    // only changes when an answer is ready, never the answer.
    using Walks = std::vector<std::vector<Found>>;
    const size_t n = cases.size();
    // The reference's answers depend on the input alone: walked once, held
    // for every finder compared with them.
    auto reference = std::async(std::launch::async, [&] {
        Walks w;
        for (const Case& c : cases)
            w.push_back(walk<ReferenceTrie>(c.input));
        return w;
    });
    auto fresh = std::async(std::launch::async, [&] {
        Walks w;
        for (const Case& c : cases)
            w.push_back(walk<lh5::MatchFinder>(c.input));
        return w;
    });
    // One finder for every input, reset between them, in an order that
    // mixes short streams (cleared in part) with ones that slid the window
    // (cleared whole), and another backwards. The backward one first walks
    // the last input too, so that it is reset after the very input it walks
    // next, as one finder running both passes would be; its answers for that
    // first walk are compared as well.
    auto reusedWalks = [&](std::vector<size_t> order) {
        return std::async(std::launch::async, [&cases, order] {
            const auto reused = std::make_unique<lh5::MatchFinder>();
            Walks w;
            for (size_t k : order)
                w.push_back(walk<lh5::MatchFinder>(cases[k].input, reused.get()));
            return w;
        });
    };
    std::vector<size_t> forwards(n), backwards(n);
    std::iota(forwards.begin(), forwards.end(), size_t(0));
    std::copy(forwards.rbegin(), forwards.rend(), backwards.begin());
    backwards.insert(backwards.begin(), n - 1);
    auto forwardWalks = reusedWalks(forwards), backwardWalks = reusedWalks(backwards);

    const Walks expected = reference.get(), fromFresh = fresh.get(), fromForwards = forwardWalks.get(),
                fromBackwards = backwardWalks.get();
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(cases[k].name);
        expectSameMatches(fromFresh[k], expected[k]);
    }
    for (const auto& [order, walks] : {std::pair{&forwards, &fromForwards}, std::pair{&backwards, &fromBackwards}}) {
        for (size_t i = 0; i < order->size(); ++i) {
            const size_t k = (*order)[i];
            SCOPED_TRACE("reused finder, " + std::string(order == &forwards ? "forwards" : "backwards") + ", " +
                         cases[k].name);
            expectSameMatches((*walks)[i], expected[k]);
        }
    }
}

} // namespace
} // namespace tr::test
