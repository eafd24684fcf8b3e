#pragma once
// A mod checked against a game without writing: per texture of the mod what
// a run would do (change it, find it in place already, or skip it and why)
// and which applied mod or import of the editor changed that texture
// before, from the journal of its data file. --check prints these lines;
// the window's Check dialog shows them with pictures of each texture as the
// game holds it and as the mod would make it.
#include "patcher/patch_reporter.h"
#include "patcher/patch_run.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tr {

struct CheckOutcome {
    bool modRead = false;
    int wouldChange = 0;
    int inPlace = 0;
    int skipped = 0;
    std::vector<std::string> missingTargets;
};

// One texture of a check, for a caller that shows more than its line: the
// line's parts as the user reads them (not escaped), and where the bytes lie
// that a picture of it before and after needs. Only places are carried, so
// a check of ten thousand textures holds no records; CheckedRecords reads
// them when they are shown.
struct CheckedTexture {
    std::string dictionary;                             // TXDName
    std::string texture;                                // ImageName
    ItemVerdict::Kind kind = ItemVerdict::Kind::Skipped;
    std::string outcome;  // "would change", "already in place" or "skipped: REASON"
    std::string reason;   // of a skipped texture: REASON
    std::string conflict; // "changed before by NAME (TIME)", or empty
    // The game's record as it stands: its data file (empty when the run
    // found none) and where the record begins there (-1: not found).
    std::filesystem::path dataFile;
    int64_t offset = -1;
    // The mod's entry whose bytes the run would write; empty for a texture
    // it skips.
    std::string modEntry;
};
using CheckedTextureObserver = std::function<void(const CheckedTexture&)>;

// Calls row for each texture of the mod in the run's order: DICTIONARY,
// TEXTURE, "would change" / "already in place" / "skipped: REASON" and,
// when an edit of the journal changed the texture's bytes, "changed before
// by NAME (TIME)", tab-separated; then once more with the summary line. The
// log gets what a run logs before its items (an unreadable mod's reason).
// When texture is given it is called for each texture too, just before its
// row. An error raised by either callback ends the check and passes on.
// allowResize checks as a run that lets textures change size would apply
// (a record of another shape "would change" when its dictionary takes it).
CheckOutcome checkMod(const std::filesystem::path& mod, const std::filesystem::path& searchFolder,
                      const std::function<void(const std::string& row)>& row, PatchReporter& log,
                      const CheckedTextureObserver& texture = {}, bool allowResize = false);

} // namespace tr
