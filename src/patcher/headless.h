#pragma once
// The patcher without its window: apply a mod, undo it, list a mod's file
// list, or print the usage. Same core as the window; no widget, no display needed.
#include <optional>
#include <string>
#include <vector>

namespace tr::patcher {

// Exit codes of --apply: every item written / some skipped / the mod could
// not be read; of --undo likewise: every target undone / some not / the mod
// could not be read. --list and --help exit 0, or 2 when the mod cannot be read;
// a usage error exits 2 as well (nothing was tried).
constexpr int ExitAllWritten = 0;
constexpr int ExitSomeSkipped = 1;
constexpr int ExitModUnreadable = 2;
constexpr int ExitUsage = 2;

std::string usage();

// Runs the command the arguments (without the program name) ask for and
// returns its exit code, or nothing when they ask for the window: no
// argument, or one path (a mod to apply from the window).
std::optional<int> runHeadless(const std::vector<std::string>& arguments);

} // namespace tr::patcher
