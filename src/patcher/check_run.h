#pragma once
// A mod checked against a game without writing: per texture of the mod what
// a run would do (change it, find it in place already, or skip it and why)
// and which applied mod or import of the editor changed that texture
// before, from the journal of its data file. --check and the window's
// Check... print these lines.
#include "patcher/patch_reporter.h"

#include <filesystem>
#include <functional>
#include <string>

namespace tr {

struct CheckOutcome {
    bool modRead = false;
    int wouldChange = 0;
    int inPlace = 0;
    int skipped = 0;
    std::vector<std::string> missingTargets;
};

// Calls row for each texture of the mod in the run's order: DICTIONARY,
// TEXTURE, "would change" / "already in place" / "skipped: REASON" and,
// when an edit of the journal changed the texture's bytes, "changed before
// by NAME (TIME)", tab-separated; then once more with the summary line. The
// log gets what a run logs before its items (an unreadable mod's reason).
CheckOutcome checkMod(const std::filesystem::path& mod, const std::filesystem::path& searchFolder,
                      const std::function<void(const std::string& row)>& row, PatchReporter& log);

} // namespace tr
