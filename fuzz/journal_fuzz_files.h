// The files both journal targets work on: a folder of this process's own
// under the system's temporary folder, and the bytes of the data file the
// journal belongs to. Both targets write the same data bytes, so the seeds
// of either speak of the same file.
#pragma once

#include "scratch_folder.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzfiles {

constexpr size_t DataSize = 4096; // bytes of the data file the journal belongs to

// The folder named PREFIX and this process's id, removed at the end.
inline std::filesystem::path makeWorkDir(const std::string& prefix) { return scratchFolder(prefix); }

inline std::vector<uint8_t> dataBytes()
{
    std::vector<uint8_t> b(DataSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 31 + 7);
    return b;
}

} // namespace fuzzfiles
