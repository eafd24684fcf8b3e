#pragma once
// A small archive whose every name and pixel is known, built fresh for each
// test case under TR_TEST_TMP: dictionaries of each texture kind, raw
// entries, two entries whose names differ only in case, a dictionary with no
// textures, one whose name holds ".txd" in the middle, and an entry and a
// texture whose names would climb out of an export folder.
#include "sample_game.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tr::test {

struct EditorFixture {
    std::filesystem::path folder;  // scratch folder of the test case
    std::filesystem::path dir;     // the archive's .dir
    std::filesystem::path img;     // its .img
    std::filesystem::path looseTxd; // a loose dictionary holding the road textures
    std::vector<sample::ArchiveEntry> entries; // in directory order
};

// Builds (once per case) and returns the fixture.
const EditorFixture& editorFixture();

// A fresh empty folder under the scratch folder.
std::filesystem::path freshFolder(const std::string& name);

// Entry names after Open: Name ascending ignoring case, then Pos.
std::vector<std::string> namesInOpenOrder();

std::vector<uint8_t> fileBytes(const std::filesystem::path& path);

} // namespace tr::test
