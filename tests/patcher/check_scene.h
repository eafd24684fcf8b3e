#pragma once
// The game a check is shown on: a first mod applied that changed "road",
// then a second mod not yet applied that repaints "road" (a conflict with
// the first), holds "dxt5_mips" as the game has it (in place) and names a
// texture the game has not (skipped).
#include "patcher_fixture.h"

#include "formats/texture_record.h"
#include "patcher/patch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <vector>

namespace tr::test {

// The record with every byte of its full-size level's pixels changed: its
// picture differs everywhere, its sizes stay.
inline std::vector<uint8_t> repaintedLevelZero(const ModItem& item)
{
    std::vector<uint8_t> bytes = readItemBytes(item);
    const TextureRecord record = describeTextureRecord(std::span<const uint8_t>(bytes), 0, int64_t(bytes.size()));
    const MipLevel& level = record.levels.at(0);
    for (int64_t i = level.pixelsPos(); i < level.pixelsPos() + int64_t(level.size); ++i)
        bytes[size_t(i)] ^= 0x5A;
    return bytes;
}

struct CheckScene {
    TextureSpot road;
    std::filesystem::path first; // applied
    std::filesystem::path mod;   // to be checked
};

inline CheckScene makeCheckScene(const std::filesystem::path& game)
{
    CheckScene scene;
    scene.road = spotOf(game, "generic.txd", "road");
    scene.first = game / "first.GTA3_Mod";
    writeMod(scene.first, {itemFor(1, scene.road)});
    {
        Patcher patcher;
        RecordedLog log;
        EXPECT_TRUE(patcher.applyMod(scene.first, game, log).allWritten());
    }
    ModItem missing = itemFor(3, scene.road);
    missing.ImageName = "no_such_texture";
    scene.mod = game / "second.GTA3_Mod";
    writeMod(scene.mod, {itemFor(1, scene.road), itemFor(2, spotOf(game, "all_kinds.txd", "dxt5_mips")), missing},
             [&](const ModItem& item) {
                 return item.ImageName == "road" ? repaintedLevelZero(item) : readItemBytes(item);
             });
    return scene;
}

} // namespace tr::test
