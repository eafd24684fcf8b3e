#pragma once
// Fixtures made once per build and copied into each case that needs them.
// A sample game, or a game a few of our programs have already edited, takes
// far longer to make (drawing, encoding, starting programs under the
// sanitizers) than to copy, and many cases start from the same one.
//
// The suite names a cache folder in TR_TEST_CACHE. A fixture is kept there
// under its name and a stamp of what made it: the size and time of the test
// program and of every program the maker runs, so a rebuild of any of them
// makes it anew (and the older copies of that fixture go). Each program
// keeps its own copies. Cases running
// at once may make the same fixture: each makes it under a name of its own
// and renames it into place; the first rename wins and the others' copies
// go. Without TR_TEST_CACHE (a test program run by hand) every fixture is
// made in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tr::test {

namespace cache_detail {

inline std::string stampOf(const std::vector<std::filesystem::path>& makers)
{
    std::error_code error;
    uint64_t stamp = 1469598103934665603ull; // FNV-1a offset basis
    const auto mix = [&](uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            stamp ^= (value >> (8 * i)) & 0xff;
            stamp *= 1099511628211ull; // FNV-1a prime
        }
    };
    std::vector<std::filesystem::path> files = makers;
    files.push_back(std::filesystem::read_symlink("/proc/self/exe", error)); // the test program
    for (const std::filesystem::path& file : files) {
        mix(uint64_t(std::filesystem::file_size(file, error)));
        mix(uint64_t(std::filesystem::last_write_time(file, error).time_since_epoch().count()));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(stamp));
    return text;
}

} // namespace cache_detail

// Fills folder (which must not exist yet, or be empty) with the fixture
// called name, made by make(into) when the cache lacks it. makers are the
// programs make runs besides the test program itself.
inline void copyCachedFixture(const std::filesystem::path& folder, const std::string& name,
                              const std::function<void(const std::filesystem::path& into)>& make,
                              const std::vector<std::filesystem::path>& makers = {})
{
    namespace fs = std::filesystem;
    const char* root = std::getenv("TR_TEST_CACHE");
    if (!root || !*root) {
        fs::create_directories(folder);
        make(folder);
        return;
    }
    const fs::path cache(root);
    // Each test program keeps its own: the stamp of one never evicts what
    // another is copying.
    std::error_code error;
    const std::string prefix = fs::read_symlink("/proc/self/exe", error).filename().string() + "-" + name + "-";
    const fs::path kept = cache / (prefix + cache_detail::stampOf(makers));
    if (!fs::is_directory(kept)) {
        fs::create_directories(cache);
        std::random_device random;
        const fs::path making = cache / (".making-" + prefix + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(making);
        make(making);
        if (::testing::Test::HasFailure()) {
            // A fixture made with a failure is this case's alone.
            fs::create_directories(folder);
            fs::copy(making, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            fs::remove_all(making, error);
            return;
        }
        fs::rename(making, kept, error); // fails when another case was quicker: its copy is the same
        fs::remove_all(making, error);
        for (const auto& other : fs::directory_iterator(cache, error)) {
            const std::string leaf = other.path().filename().string();
            if (leaf.rfind(prefix, 0) == 0 && leaf.size() == prefix.size() + 16 && other.path() != kept)
                fs::remove_all(other.path(), error); // made by programs since rebuilt
        }
    }
    fs::create_directories(folder);
    fs::copy(kept, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace tr::test
