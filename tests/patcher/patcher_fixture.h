#pragma once
// Fixtures of the patcher tests: a fresh sample game per case, mods made
// by the package writer of the editor's "Create Mod", and a reporter
// that records the log and the progress bar.
#include "container/mod_package.h"
#include "formats/texture_entry.h"
#include "formats/texture_record_writer.h"
#include "patcher/patch_reporter.h"
#include "sample_game.h"

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tr::test {

// A folder of the running test case, emptied.
std::filesystem::path caseFolder(const std::string& name);

// A sample game (models/gta3.dir + gta3.img, txd/*.txd) in a fresh folder.
std::filesystem::path freshGame(const std::string& name);

// Where a texture lives, as the export list takes it.
struct TextureSpot {
    std::filesystem::path dataFile; // the .img, or the loose .txd
    std::string dictionary;         // entry name, or the loose file's name
    TextureEntry texture;
};

// Every texture of the game's archive and loose dictionaries, in file order.
std::vector<TextureSpot> texturesOfGame(const std::filesystem::path& game);
TextureSpot spotOf(const std::filesystem::path& game, const std::string& dictionary, const std::string& texture);

// The export item for a texture (its whole record: SizeBytes at FPos).
ModItem itemFor(int32_t pos, const TextureSpot& spot);
// The bytes of an item's record as its file holds them now.
std::vector<uint8_t> readItemBytes(const ModItem& item);
// The same record with the last byte of its last level changed: a texture
// a run writes, where the file's own bytes would be found in place.
std::vector<uint8_t> changedItemBytes(const ModItem& item);
// The bytes a mod carries for an item.
using ModByteSource = std::function<std::vector<uint8_t>(const ModItem&)>;
// Writes a mod with Create Mod's writer; bytesOf may give bytes no game file
// holds (a mod that lies), which only the writer's checks would refuse.
void writeMod(const std::filesystem::path& mod, const std::vector<ModItem>& items,
              const ModByteSource& bytesOf = changedItemBytes);

// Every byte of every file under folder, by relative path.
std::map<std::string, std::vector<uint8_t>> snapshot(const std::filesystem::path& folder);
// The same of a game folder less its mods and undo journals: what a patch
// run and its undo must leave as they found it.
std::map<std::string, std::vector<uint8_t>> gameFiles(const std::filesystem::path& game);
// Whether any undo journal lies under the game folder.
bool anyJournal(const std::filesystem::path& game);

// Changes the pixels of a texture in place (its length stays).
void repaint(const TextureSpot& spot, uint8_t salt);

// A record written anew like old (name, mask, flags, platform kept) in
// another kind (DXT1, DXT5 or 32-bit), size and level count, its pixels a
// pattern from seed.
RecordBytes recordLike(std::span<const uint8_t> old, TextureKind kind, int width, int height, int levels,
                       uint8_t seed);
// What a mod made from such a record carries for the item's texture: the
// record to the end of its last level.
std::vector<uint8_t> modBytesLike(const ModItem& item, TextureKind kind, int width, int height, int levels);

class RecordedLog : public PatchReporter {
public:
    std::vector<std::string> lines;
    std::vector<std::string> progress; // "range N" and "at N", in order

    void logLine(const std::string& line) override { lines.push_back(line); }
    void appendToLastLine(const std::string& text) override { lines.back() += text; }
    void setProgressRange(int maximum) override { progress.push_back("range " + std::to_string(maximum)); }
    void setProgressPosition(int position) override { progress.push_back("at " + std::to_string(position)); }
};

} // namespace tr::test
