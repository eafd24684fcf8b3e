#pragma once
// Scratch files for the formats and preview tests: each test writes the
// bytes it needs into its own folder under TR_TEST_TMP.
#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tr::testing {

inline std::filesystem::path scratchDir()
{
    const char* root = std::getenv("TR_TEST_TMP");
    std::filesystem::path dir = root ? root : std::filesystem::temp_directory_path() / "tr-formats-tests";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info) {
        std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        dir /= leaf;
    }
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path writeScratch(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const auto path = scratchDir() / name;
    writeWholeFile(path, bytes);
    return path;
}

} // namespace tr::testing
