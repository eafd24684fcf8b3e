#pragma once
// What stands at a path that should be a file but is not. Opening a FIFO
// waits for a program on its other end, which may never come; a folder, a
// device or a socket holds no game file, picture or journal. Commands ask
// first and refuse such a path at once, naming what it is.
#include <filesystem>
#include <string>

namespace tr {

// "a FIFO", "a folder", "a device", "a socket" or "a symbolic link" (the
// last only when links are not followed); empty for a regular file and for
// a path where nothing is.
std::string whatIsNoFile(const std::filesystem::path& path, bool followLinks = true);

} // namespace tr
