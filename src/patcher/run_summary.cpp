/*
 * Turns a run's outcome into its closing log lines: the totals first, then one line per missing
 * target.
 */
#include "patcher/run_summary.h"

#include "io/placeholders.h"
#include "patcher/patch_messages.h"
#include "patcher/target_location.h"

namespace tr {

namespace fs = std::filesystem;

std::vector<std::string> closingLines(const PatchOutcome& outcome, const fs::path& searchFolder,
                                      const char* howToChoose)
{
    if (!outcome.modRead)
        return {};
    // written includes the in-place ones, so they are subtracted: 5 written with 2 in place shows
    // as 3 and 2.
    std::vector<std::string> lines{FillPlaceholders(
        PatchMessage::Summary, {std::to_string(outcome.written - outcome.inPlace), std::to_string(outcome.inPlace),
                                std::to_string(outcome.skipped())})};
    std::string folders;
    // An empty path is shown as ".", the current folder.
    for (const fs::path& folder : searchedFolders(searchFolder))
        folders += (folders.empty() ? "" : ", ") + (folder.empty() ? std::string(".") : folder.string());
    for (const std::string& target : outcome.missingTargets)
        lines.push_back(FillPlaceholders(PatchMessage::LookedIn, {target, folders, howToChoose}));
    return lines;
}

} // namespace tr
