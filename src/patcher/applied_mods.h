#pragma once
// What is applied to a game, read from the undo journals of its data files
// (every "<data file>.undo" in the folders a run searches): the mods, each
// with the textures it changed and whether it can be taken back alone, and
// the editor's imports, which are edits of the same journals. Also the
// undo of a mod by its name wherever it is applied, and of every mod.
//
// A patch run labels its edits with the mod's file name, so an edit whose
// label ends in ".GTA3_Mod" (letter case ignored) is a mod's; every other
// label is one the editor gave an import. A mod applied to several data
// files is one mod here, at the time of its newest edit. Journals keep
// seconds: edits of the same second come in the order of their numbers in
// the first data file (in the order the folders are searched) that holds
// them.
#include "journal/edit_journal.h"
#include "patcher/patch_reporter.h"
#include "patcher/undo_run.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tr {

bool isImportLabel(const std::string& label);
// "import: LABEL" for an import, the mod's name as it is.
std::string shownLabel(const std::string& label);
// Seconds since 1970 as local time, "2026-12-19 18:04:05", as texrigger
// --history prints it.
std::string editTimeText(int64_t seconds);

struct JournaledFile {
    std::filesystem::path dataFile;
    std::string shown; // relative to the search folder
};
// The data files with a journal in the folders searched from searchFolder.
std::vector<JournaledFile> journaledDataFiles(const std::filesystem::path& searchFolder);

struct AppliedMod {
    std::string label;               // the mod's file name, or the import's label
    bool import = false;
    int64_t time = 0;                // of its newest edit
    uint64_t number = 0;             // of its edit in the first data file that holds it
    int textures = 0;                // ranges of its newest edit on each data file
    std::vector<std::string> files;  // the data files it changed, as shown
    std::vector<std::string> inTheWay; // shown labels of later edits that share its bytes
    bool alone() const { return inTheWay.empty(); }
};

struct AppliedState {
    std::vector<AppliedMod> mods;      // newest first
    std::vector<std::string> problems; // journals that could not be read, with why
};
AppliedState appliedMods(const std::filesystem::path& searchFolder);

// The row --applied prints: name, time, textures, and "can be undone alone"
// or "undo first: ...", tab-separated.
std::string appliedRow(const AppliedMod& mod);

// Takes back, on every data file where it is applied, the newest edit
// labelled label (each alone, see undoEdit), logging as undoMod does.
UndoOutcome undoAppliedMod(const std::string& label, const std::filesystem::path& searchFolder,
                           PatchReporter& reporter);

// Takes back every mod, newest first on each data file; the editor's
// imports stay (a mod under one is refused and names it).
UndoOutcome undoAllMods(const std::filesystem::path& searchFolder, PatchReporter& reporter);

} // namespace tr
