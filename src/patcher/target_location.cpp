/*
 * Finds the file a mod's target name stands for, matching letter case loosely one path step at a
 * time. The name is checked before the disk is touched, then tried in the search folder itself,
 * and only if that gives no usable file in the game's folders around it. Results stay relative to
 * the search folder, so the log can show them and the caller gets the joined path. Nothing is kept
 * between calls; each look-up reads the disk afresh.
 */
#include "patcher/target_location.h"

#include "formats/archive_directory.h"
#include "formats/safe_name.h"
#include "io/text.h"

#include <system_error>
#include <vector>

namespace tr {

namespace fs = std::filesystem;

namespace {

// The folders searched around the search folder, in the order in which a
// find replaces the one before.
constexpr const char* GameFolders[] = {"models", "txd", "../txd", "../models"};

bool isKind(const fs::path& path, bool wantFolder)
{
    // With an error code a path that is missing or cannot be read answers false instead of
    // throwing.
    std::error_code ec;
    return wantFolder ? fs::is_directory(path, ec) : fs::is_regular_file(path, ec);
}

// The entry of folder named step, ignoring letter case, of the wanted kind.
std::optional<std::string> stepNoCase(const fs::path& folder, const std::string& step, bool wantFolder)
{
    if (isKind(folder / step, wantFolder))
        return step;
    std::optional<std::string> found;
    std::error_code ec;
    // An empty folder means the current one, which the iterator needs spelled out. An error ends
    // the listing and leaves the best match so far.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (!equalsNoCase(candidate, step) || !isKind(folder / candidate, wantFolder))
            continue;
        // Keeping the smallest name makes the choice independent of listing order: for "txd",
        // "TXD" is taken before "Txd".
        if (!found || candidate < *found)
            found = candidate;
    }
    return found;
}

// A ".img" named by a mod is a version-2 archive, which holds its own rows;
// the data file of a first-version pair has none, so one found in a folder
// searched (San Andreas' models/ and a GTA3 install's side by side) is
// passed over for the next.
bool canBeTarget(const fs::path& searchFolder, const fs::path& relative)
{
    // The extension is tested first, so only a ".img" is opened to look at its beginning.
    return toLowerAscii(relative.extension().string()) != ".img" ||
           beginsVersionTwoArchive(searchFolder / relative);
}

} // namespace

bool isSafeTargetName(std::string_view name)
{
    return isSafeFileName(name) && name.find(':') == std::string_view::npos;
}

std::optional<fs::path> resolveNoCase(const fs::path& folder, const fs::path& relative)
{
    fs::path resolved;
    std::vector<std::string> steps;
    // Empty and "." parts are dropped first, so that the last step counted below is really the
    // file's name.
    for (const fs::path& part : relative)
        if (!part.empty() && part != ".")
            steps.push_back(part.string());
    for (size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        if (steps[i] == "..") {
            // A closing ".." names a folder, never a file. Elsewhere it is kept as written:
            // "../txd/hud.txd" becomes "../TXD/hud.txd" when the disk spells the folder so.
            if (last)
                return std::nullopt;
            resolved /= "..";
            continue;
        }
        const std::optional<std::string> step = stepNoCase(folder / resolved, steps[i], !last);
        if (!step)
            return std::nullopt;
        resolved /= *step;
    }
    if (steps.empty())
        return std::nullopt;
    return resolved;
}

fs::path FindTargetFile(const fs::path& searchFolder, const std::string& name)
{
    fs::path result = name;
    // The loop does not stop at a find: a file in both "models" and "../txd" is taken from
    // "../txd". One that cannot be a target leaves the earlier result standing.
    for (const char* folder : GameFolders)
        if (std::optional<fs::path> found = resolveNoCase(searchFolder, fs::path(folder) / name))
            if (canBeTarget(searchFolder, *found))
                result = *found;
    return result;
}

std::vector<fs::path> searchedFolders(const fs::path& searchFolder)
{
    std::vector<fs::path> folders{searchFolder};
    // Worked out from the text alone, without the disk: from "game/models", "../txd" becomes
    // "game/txd".
    for (const char* folder : GameFolders)
        folders.push_back((searchFolder / folder).lexically_normal());
    return folders;
}

std::vector<fs::path> existingSearchedFolders(const fs::path& searchFolder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    const auto add = [&](const fs::path& folder) {
        if (!fs::is_directory(folder, ec))
            return;
        // Compared by identity on the disk, not by spelling, since one folder can be reached
        // twice: when the search folder is itself "models", "../models" leads back to it.
        for (const fs::path& known : found)
            if (fs::equivalent(known, folder, ec))
                return;
        found.push_back(folder);
    };
    add(searchFolder.empty() ? fs::path(".") : searchFolder);
    for (const char* folder : GameFolders) {
        fs::path resolved = searchFolder;
        bool there = true;
        for (const fs::path& part : fs::path(folder)) {
            if (part == "..") {
                resolved /= "..";
                continue;
            }
            const std::optional<std::string> step = stepNoCase(resolved, part.string(), true);
            if (!step) {
                there = false;
                break;
            }
            resolved /= *step;
        }
        if (there)
            add(resolved.lexically_normal());
    }
    return found;
}

TargetLocation locateTarget(const fs::path& searchFolder, const std::string& name)
{
    TargetLocation where;
    if (!isSafeTargetName(name)) {
        where.refused = true;
        where.shown = name;
        return where;
    }
    std::optional<fs::path> here = resolveNoCase(searchFolder, name);
    // A ".img" turned down here counts as not found, so the game's folders still get their turn.
    if (here && !canBeTarget(searchFolder, *here))
        here.reset();
    const fs::path relative = here ? *here : FindTargetFile(searchFolder, name);
    where.shown = relative.string();
    where.path = searchFolder / relative;
    return where;
}

} // namespace tr
