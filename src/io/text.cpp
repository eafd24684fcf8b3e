/*
 * Compares single-byte text by folding each byte through lowerAscii, and escapes control bytes for
 * listings. The equality, prefix and suffix tests all end in compareTextNoCase; the substring
 * search folds for itself.
 */
#include "io/text.h"

#include <algorithm>

namespace tr {

int compareTextNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 128 up sort after ASCII even where char is signed.
        const auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // A shorter text sorts before its own extension: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareTextNoCase(a, b) == 0;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would otherwise wrap and substr would
    // throw.
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool containsNoCase(std::string_view text, std::string_view part)
{
    // An empty part is found in any text except an empty one, where begin already equals end.
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return lowerAscii(x) == lowerAscii(y); })
           != text.end();
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

std::string escapedCell(std::string_view text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // A signed byte above 127 would be negative and pass the below-0x20 test; byte 0x1f
        // becomes \x1f.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (b < 0x20 || b == 0x7f)
            out += std::string("\\x") + hex[b >> 4] + hex[b & 15];
        else
            out += c;
    }
    return out;
}

} // namespace tr
