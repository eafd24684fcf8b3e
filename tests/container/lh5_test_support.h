#pragma once
// Shared by the LH5 and container tests: an MSB-first bit builder for
// hand-made streams and a generator of ordinary text.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tr::test {

// Builds a bit stream most significant bit first; the last byte is padded
// with zero bits.
class BitBuilder {
public:
    BitBuilder& put(int n, uint32_t value)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (count_ % 8 == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= uint8_t(0x80 >> (count_ % 8));
            ++count_;
        }
        return *this;
    }
    BitBuilder& ones(int n) { return put(n, (1u << n) - 1); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int count_ = 0;
};

// Prose-like text: words of a small vocabulary, spaces, line breaks.
inline std::vector<uint8_t> makeText(size_t size, uint32_t seed = 7)
{
    static const char* const kWords[] = {"texture", "the", "archive", "of", "a", "dictionary", "pixel", "and",
                                          "palette", "record", "GTA3", "mod", "file", "with", "entry", "name",
                                          "compressed", "window", "match", "block", "0123", "size", "\n"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(size + 16);
    while (v.size() < size) {
        const std::string w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
        v.insert(v.end(), w.begin(), w.end());
        v.push_back(' ');
    }
    v.resize(size);
    return v;
}

} // namespace tr::test
