#pragma once
// The archive the bulk benchmarks run on: as many dictionaries and textures
// as a whole GTA3 pack holds (723 dictionaries, 7,828 textures) among 3,000
// entries, with one big dictionary of 200 textures twice the usual size.
#include "sample_game.h"

#include <filesystem>

namespace bench {

inline tr::sample::LargeArchiveStats makeGameSizedArchive(
    const std::filesystem::path& dirFile,
    tr::sample::LargeArchiveTextures textures = tr::sample::LargeArchiveTextures::GameLike)
{
    constexpr int Entries = 3000;
    constexpr int Dictionaries = 723;
    constexpr int Textures = 7828;
    constexpr int BigDictionaryTextures = 200;
    return tr::sample::makeLargeArchive(dirFile, Entries, Dictionaries, Textures, BigDictionaryTextures, textures);
}

} // namespace bench
