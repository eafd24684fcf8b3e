#pragma once
// The patch run: everything the patcher's button does once the user has
// chosen a mod, as plain code that reports through a PatchReporter. The
// window, the headless --apply and the tests all run this.
//
// The run reads the mod's file list into PatchList and sorts it on IMGName
// (letter case ignored), so the items of one target follow each other. At
// each change of IMGName between neighbours (letter case counts here) it
// starts a new target: finds the file, proves it writable, indexes its
// directory and every texture of every dictionary once, and opens its data
// file. Then, per item, it finds the texture by dictionary and texture
// name, re-reads the record's header, and writes the mod's bytes over the
// record only when the name read there is the item's and the mod's bytes
// are exactly as long as the record. Nothing of a target is written when
// it cannot be found or indexed, and no file ever changes its length.
#include "container/archive_component.h"
#include "patcher/mod_reader.h"
#include "patcher/patch_reporter.h"
#include "patcher/target_index.h"
#include "patcher/target_writer.h"
#include "table/record_table.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tr {

struct PatchOutcome {
    bool modRead = false; // false: "Error opening mod-file", nothing was tried
    int items = 0;        // items in the file list
    int written = 0;      // items whose bytes were written (" - OK!")
    bool allWritten() const { return modRead && written == items; }
};

// Where targets are searched for when a mod is applied from a window: the
// folder that holds the mod (the open dialog leaves the working directory
// there).
std::filesystem::path searchFolderOf(const std::filesystem::path& mod);

class Patcher {
public:
    // The tables and the archive component, as the window makes them when
    // it is created.
    Patcher();

    RecordTable& PatchList() { return patchList_; }
    TargetIndex& index() { return index_; }
    ArchiveComponent& Compress1() { return compress_; }
    bool targetOpen() const { return target_.has_value(); }

    // Applies mod, finding targets from searchFolder. Errors the run expects
    // become log lines; any other error ends the run and passes on (items
    // written by then stay written, the open target is closed).
    PatchOutcome applyMod(const std::filesystem::path& mod, const std::filesystem::path& searchFolder,
                          PatchReporter& reporter);

    // Flushes the open target to disk and closes it; a failure is logged.
    void closeTarget(PatchReporter& reporter);

private:
    bool readFileList(const std::filesystem::path& mod, PatchReporter& reporter);
    void startTarget(const std::string& imgName, const std::filesystem::path& searchFolder,
                     PatchReporter& reporter);
    bool applyItem(int row, PatchReporter& reporter);

    RecordTable patchList_;
    TargetIndex index_;
    ArchiveComponent compress_;
    std::optional<ModReader> mod_;
    std::optional<TargetWriter> target_;
    std::string targetShown_;     // the target as the log shows it
    std::string dataFileShown_;   // its data file, likewise
};

} // namespace tr
