/*
 * Asks the system once for a path's status, sorts it into one PathKind, and words that kind for a
 * refusal.
 */
#include "io/file_kind.h"

namespace tr {

PathKind pathKind(const std::filesystem::path& path, bool followLinks)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec);
    // The error code goes unread: a failed lookup gives a status of type none, which exists()
    // counts as absent, so it ends as Nothing too.
    if (!fs::exists(status))
        return PathKind::Nothing;
    if (fs::is_regular_file(status))
        return PathKind::RegularFile;
    // Only symlink_status reports a link; when links are followed, a dangling one has already
    // ended as Nothing.
    if (fs::is_symlink(status))
        return PathKind::SymbolicLink;
    if (fs::is_fifo(status))
        return PathKind::Fifo;
    if (fs::is_directory(status))
        return PathKind::Folder;
    if (fs::is_block_file(status) || fs::is_character_file(status))
        return PathKind::Device;
    if (fs::is_socket(status))
        return PathKind::Socket;
    return PathKind::Other;
}

std::string describeNoFile(PathKind kind)
{
    switch (kind) {
    case PathKind::SymbolicLink: return "a symbolic link";
    case PathKind::Fifo: return "a FIFO";
    case PathKind::Folder: return "a folder";
    case PathKind::Device: return "a device";
    case PathKind::Socket: return "a socket";
    default: return "no regular file";
    }
}

} // namespace tr
