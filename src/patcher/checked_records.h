#pragma once
// The bytes behind the textures of a check, read only when a window shows
// them: the game's record as its data file holds it now, and the record the
// mod carries for it. A check of thousands of textures so holds their
// places, and a window reads the few it draws. Nothing is written. One
// reader serves one thread.
#include "container/archive_component.h"
#include "io/file.h"
#include "patcher/check_run.h"
#include "patcher/mod_reader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tr {

class CheckedRecords {
public:
    // The mod is opened when the first texture's mod record is asked for.
    explicit CheckedRecords(std::filesystem::path mod);

    // The game's record at the texture's place, from its first byte to the
    // end of its last level. Raises a tr::Error saying why there is none:
    // no place (the check found no record), a record that is damaged, or
    // one too long for any texture.
    std::vector<uint8_t> gameRecord(const CheckedTexture& texture);
    // The mod's bytes for the texture, expanded from its entry. Raises a
    // tr::Error when the check would not write it, and the container's
    // errors for an entry that does not expand.
    std::vector<uint8_t> modRecord(const CheckedTexture& texture);

private:
    std::filesystem::path modPath_;
    ArchiveComponent compress_;
    std::optional<ModReader> mod_;
    std::map<std::filesystem::path, File> dataFiles_; // kept open: a mod's textures lie in a few files
};

} // namespace tr
