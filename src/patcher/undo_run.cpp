/*
 * Takes a mod's edits back, one data file at a time. The mod's own file list gives the targets,
 * each is resolved to the data file behind it, and undoEdit finds the edit there by the mod's file
 * name. A list that cannot be read ends the run, while a target that fails is logged and the loop
 * goes on.
 */
#include "patcher/undo_run.h"

#include "container/archive_component.h"
#include "container/mod_package.h"
#include "formats/archive_directory.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "journal/edit_journal.h"
#include "patcher/mod_file_list.h"
#include "patcher/mod_reader.h"
#include "patcher/patch_messages.h"
#include "patcher/target_location.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tr {

namespace fs = std::filesystem;

UndoOutcome undoMod(const fs::path& mod, const fs::path& searchFolder, PatchReporter& reporter)
{
    UndoOutcome outcome;
    std::vector<std::string> names;
    try {
        ArchiveComponent compress;
        ModReader reader(compress, mod);
        names = targetsInRunOrder(readCheckedFileList(reader));
    } catch (const std::exception& error) {
        reporter.logLine(PatchMessage::ErrorOpeningMod);
        reporter.logLine(error.what());
        return outcome;
    }
    // From here allUndone() depends on the counts alone; an empty list gives 0 == 0, so true.
    outcome.modRead = true;
    const std::string label = mod.filename().string();

    // The run's order of targets; each data file once, however its target
    // is spelled.
    std::vector<fs::path> done;
    for (const std::string& name : names) {
        const TargetLocation where = locateTarget(searchFolder, name);
        std::error_code ec;
        // With ec a failed lookup counts as not found instead of throwing.
        if (where.refused || !fs::is_regular_file(where.path, ec)) {
            ++outcome.targets;
            reporter.logLine(FillPlaceholders(PatchMessage::CannotFind, {toLowerAscii(where.shown)}));
            continue;
        }
        const fs::path dataFile = dataFileFor(where.path);
        // Compares the files on disk, not their spelling: a second undoEdit would look for another
        // edit under the same label.
        if (std::any_of(done.begin(), done.end(),
                        [&](const fs::path& d) { return fs::equivalent(d, dataFile, ec); }))
            continue;
        // Recorded before the attempt, so a refused file is not tried again.
        done.push_back(dataFile);
        ++outcome.targets;
        const std::string shown = (fs::path(where.shown).parent_path() / dataFile.filename()).string();
        try {
            const UndoResult result = undoEdit(dataFile, label);
            reporter.logLine(FillPlaceholders(PatchMessage::UndoneOn, {shown}));
            for (const std::string& texture : result.restored)
                reporter.logLine(FillPlaceholders(PatchMessage::Restored, {texture}));
            // Skipped when undoEdit throws: three targets with one refusal end as targets 3,
            // undone 2.
            ++outcome.undone;
        } catch (const std::exception& error) {
            reporter.logLine(FillPlaceholders(PatchMessage::CannotUndo, {shown, std::string(error.what())}));
        }
    }
    return outcome;
}

} // namespace tr
