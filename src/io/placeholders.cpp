/*
 * Fills numbered placeholders in a template from a list of values, either by rescanning the whole
 * text once per value or in a single pass that leaves inserted text alone.
 */
#include "io/placeholders.h"

namespace tr {

namespace {

std::string textOf(const ParamValue& value)
{
    if (auto* text = std::get_if<std::string>(&value))
        return *text;
    if (auto* small = std::get_if<int16_t>(&value))
        return std::to_string(*small);
    if (auto* number = std::get_if<int32_t>(&value))
        return std::to_string(*number);
    return {};
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The search resumes behind each match in the old text, so a value holding its own placeholder
    // cannot loop; from must not be empty, or start would never advance.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

} // namespace

std::string FillPlaceholders(std::string_view format, const std::vector<ParamValue>& values)
{
    std::string text(format);
    // With the values "%2" and "x", the format "%1" becomes "%2" and then "x".
    for (size_t k = 1; k <= values.size(); ++k)
        replaceAll(text, "%" + std::to_string(k), textOf(values[k - 1]));
    return text;
}

std::string fillPlaceholdersOnce(std::string_view format, const std::vector<ParamValue>& values)
{
    // FillPlaceholders replaces "%1" before "%10", so of the digits behind a "%" only
    // the first one ever names a value; a "%" it does not fill stays.
    std::string text;
    text.reserve(format.size());
    for (size_t at = 0; at < format.size(); ++at) {
        const char c = format[at];
        // Excluding '0' keeps k - 1 from wrapping below zero.
        if (c == '%' && at + 1 < format.size() && format[at + 1] >= '1' && format[at + 1] <= '9') {
            const size_t k = size_t(format[at + 1] - '0');
            if (k <= values.size()) {
                text += textOf(values[k - 1]);
                // Together with the loop's own step this passes both characters: "%12" with first
                // value "a" gives "a2".
                ++at;
                continue;
            }
        }
        text += c;
    }
    return text;
}

} // namespace tr
