#pragma once
// What stands at a path that should be a file. Opening a FIFO waits for a
// program on its other end, which may never come; a folder, a device or a
// socket holds no game file, picture or journal. Commands ask first, with
// one question to the system, and refuse such a path at once, naming what
// it is.
#include <filesystem>
#include <string>

namespace tr {

enum class PathKind { Nothing, RegularFile, SymbolicLink, Fifo, Folder, Device, Socket, Other };

// The kind of path; a symbolic link is one only when links are not followed.
PathKind pathKind(const std::filesystem::path& path, bool followLinks = true);

// Something stands there, and it is no regular file.
inline bool isNoFile(PathKind kind) { return kind != PathKind::Nothing && kind != PathKind::RegularFile; }

// "a FIFO", "a folder", "a device", "a socket", "a symbolic link" or "no
// regular file", as messages name a kind that is no file.
std::string describeNoFile(PathKind kind);

} // namespace tr
