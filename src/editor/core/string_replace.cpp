/*
 * Matches are looked for in one pair of views and the result is cut from the original text, so
 * with case ignored the upper-cased copies only supply positions and the kept text retains its own
 * case.
 */
#include "editor/core/string_replace.h"

#include <QLocale>
#include <QString>
#include <array>

namespace tr {

namespace {

// Upper case of each single-byte letter under the user's locale.
using UpperTable = std::array<char, 256>;

UpperTable localeUpperTable()
{
    const QLocale locale = QLocale::system();
    UpperTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        const QString upper = locale.toUpper(QString(QChar(char16_t(byte))));
        const bool single = upper.size() == 1 && upper[0].unicode() < 256;
        // 0xDF upper-cases to the two letters SS and 0xFF to U+0178, so both keep their own byte.
        table[size_t(byte)] = char(single ? upper[0].unicode() : byte);
    }
    return table;
}

std::string upperCased(std::string_view text, const UpperTable& table)
{
    std::string upper(text);
    // Where char is signed, 0xE9 is -23; the cast makes it index 233.
    for (char& c : upper)
        c = table[uint8_t(c)];
    return upper;
}

} // namespace

std::string replaceAllOccurrences(std::string_view text, std::string_view from, std::string_view to,
                                  bool caseSensitive)
{
    // An empty needle matches at start without advancing it, so the loop below would never end.
    if (from.empty())
        return std::string(text);
    std::string searchedText, searchedFrom;
    if (!caseSensitive) {
        const UpperTable table = localeUpperTable();
        searchedText = upperCased(text, table);
        searchedFrom = upperCased(from, table);
    }
    const std::string_view haystack = caseSensitive ? text : std::string_view(searchedText);
    const std::string_view needle = caseSensitive ? from : std::string_view(searchedFrom);

    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    // Replacing "an" by "x" in "banana" matches at 1 and 3, leaves start at 5 and gives "bxxa".
    for (size_t at; (at = haystack.find(needle, start)) != std::string_view::npos; start = at + needle.size()) {
        result.append(text.substr(start, at - start));
        result.append(to);
    }
    result.append(text.substr(start));
    return result;
}

} // namespace tr
