#pragma once
// The undo of a mod: takes back, on each target the mod names, the newest
// journaled edit labelled with the mod's file name (the edit a patch run of
// that mod made there, see TargetWriter), also under later edits that left
// its bytes alone (see undoEdit). The targets are found as a run finds
// them, from the mod's own file list, so the user needs nothing but the mod
// file. A target where a later mod or import changed the same bytes, or
// whose bytes changed since, is refused whole with the journal's reason and
// nothing is written there; the other targets are still undone. Used by the window's
// "Undo last mod" and by --undo; no widget code.
#include "patcher/patch_reporter.h"

#include <filesystem>

namespace tr {

struct UndoOutcome {
    bool modRead = false; // false: "Error opening mod-file", nothing was tried
    int targets = 0;      // data files the mod's targets name
    int undone = 0;       // of them, those whose edit was taken back
    bool allUndone() const { return modRead && undone == targets; }
};

UndoOutcome undoMod(const std::filesystem::path& mod, const std::filesystem::path& searchFolder,
                    PatchReporter& reporter);

} // namespace tr
