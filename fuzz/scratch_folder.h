// The folder a fuzz target writes its files in: one of this process's own
// under the system's temporary folder, named PREFIX and the process id, made
// at first use and removed when the process ends normally. A run that
// crashes on an input leaves it, beside the finding.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzfiles {

inline const std::filesystem::path& scratchFolder(const std::string& prefix)
{
    struct Folder {
        std::filesystem::path path;
        ~Folder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static const Folder folder{[&] {
        auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }()};
    return folder.path;
}

} // namespace fuzzfiles
