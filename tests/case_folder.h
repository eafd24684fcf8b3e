#pragma once
// A scratch folder of the running test case's own, emptied first: under
// TR_TEST_TMP, which the suite gives each case, or the system's temporary
// folder under fallback when a test program runs by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tr::test {

inline std::filesystem::path caseFolder(const std::string& fallback)
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    std::string leaf = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : leaf)
        if (c == '/')
            c = '_';
    const std::filesystem::path dir = (tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path() / fallback) / leaf;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace tr::test
