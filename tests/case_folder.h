#pragma once
// What test cases make their files in and of: a scratch folder of their
// own and bytes that no structure of a format explains.
//
// A scratch folder of the running test case's own, emptied first: under
// TR_TEST_TMP, which the suite gives each case, or the system's temporary
// folder under fallback when a test program runs by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

// count bytes of a fixed pseudo-random sequence chosen by seed.
inline std::vector<uint8_t> noiseBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

} // namespace tr::test
