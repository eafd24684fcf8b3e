// The files both journal targets work on: a folder of this process's own
// under the system's temporary folder, and the bytes of the data file the
// journal belongs to. Both targets write the same data bytes, so the seeds
// of either speak of the same file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzfiles {

constexpr size_t DataSize = 4096; // bytes of the data file the journal belongs to

// A new folder named PREFIX and this process's id.
inline std::filesystem::path makeWorkDir(const std::string& prefix)
{
    auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<uint8_t> dataBytes()
{
    std::vector<uint8_t> b(DataSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 31 + 7);
    return b;
}

} // namespace fuzzfiles
