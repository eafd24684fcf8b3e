#include "io/file_kind.h"

namespace tr {

std::string whatIsNoFile(const std::filesystem::path& path, bool followLinks)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (!fs::exists(status) || fs::is_regular_file(status))
        return {};
    if (fs::is_symlink(status))
        return "a symbolic link";
    if (fs::is_fifo(status))
        return "a FIFO";
    if (fs::is_directory(status))
        return "a folder";
    if (fs::is_block_file(status) || fs::is_character_file(status))
        return "a device";
    if (fs::is_socket(status))
        return "a socket";
    return "no regular file";
}

} // namespace tr
