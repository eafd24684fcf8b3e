// Texture and entry names come from game files that anyone can edit; when
// they are joined to a chosen folder to make an export file name, a name
// with a separator or a parent step would write somewhere else, and a NUL
// would cut the name short in the platform's file calls.
//
// Exports clean such names instead of refusing them, so one odd name does
// not stop an export of thousands of textures; the callers say which name
// became which file. The cleaned name must also be one a Windows file
// system takes (an export is often copied to one, or written to a FAT stick
// mounted here), so the characters those refuse and their device names are
// cleaned too.
#include "formats/safe_name.h"

#include "io/error.h"

#include <array>
#include <set>

namespace tr {

namespace {

// Characters no file system of the three accepts in a name, or that
// separate names on one of them; CopyMark is kept for the copy count.
constexpr std::string_view ReplacedCharacters = "/\\:*?\"<>|#";
constexpr char Replacement = '_';

constexpr bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowerCopy(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = lowerAscii(c);
    return lower;
}

// Windows opens a device for these, whatever extension follows and
// whatever the letter case.
bool isDeviceName(std::string_view name)
{
    std::string base = lowerCopy(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 4> Plain = {"con", "prn", "aux", "nul"};
    for (std::string_view device : Plain)
        if (base == device)
            return true;
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

} // namespace

bool isSafeFileName(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    return name.find("..") == std::string_view::npos;
}

std::string safeFileComponent(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
        if (isControl(static_cast<unsigned char>(c)) || ReplacedCharacters.find(c) != std::string_view::npos)
            c = Replacement;
    // Windows drops trailing dots and spaces, so "a." would be "a"; and a
    // name of dots only is this folder or its parent.
    for (size_t i = safe.size(); i > 0 && (safe[i - 1] == '.' || safe[i - 1] == ' '); --i)
        safe[i - 1] = Replacement;
    if (safe.empty())
        safe.push_back(Replacement);
    if (isDeviceName(safe))
        safe.insert(safe.begin(), Replacement);
    return safe;
}

std::vector<std::string> exportStems(const std::vector<std::string>& names)
{
    std::set<std::string> taken; // lower case
    std::vector<std::string> stems;
    stems.reserve(names.size());
    for (const std::string& name : names) {
        const std::string safe = safeFileComponent(name);
        std::string stem = safe;
        for (int copy = 2; taken.count(lowerCopy(stem)); ++copy)
            stem = safe + CopyMark + std::to_string(copy);
        taken.insert(lowerCopy(stem));
        stems.push_back(std::move(stem));
    }
    return stems;
}

std::filesystem::path pathInside(const std::filesystem::path& folder, const std::string& component)
{
    namespace fs = std::filesystem;
    fs::path base = fs::absolute(folder).lexically_normal();
    if (base.filename().empty() && base.has_parent_path())
        base = base.parent_path(); // "out/" is out
    const fs::path inside = fs::path(component).is_absolute() ? fs::path() : (base / component).lexically_normal();
    const fs::path relative = inside.empty() ? fs::path() : inside.lexically_relative(base);
    if (relative.empty() || std::distance(relative.begin(), relative.end()) != 1 || relative == "." ||
        relative == "..")
        throw Error("The name \"" + component + "\" would be written outside " + folder.string() +
                    "; nothing was written there");
    return folder / component;
}

} // namespace tr
