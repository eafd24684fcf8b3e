#pragma once
// The editor's commands without a window: list, save, extract, export and
// import from the command line, through the same functions the window's
// commands call. They create no widget and need no display.
#include <optional>
#include <string>
#include <vector>

namespace tr {

// Exit codes of the headless commands.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The usage text --help prints.
std::string headlessUsage();

// Runs the command the arguments (without the program name) ask for and
// returns its exit code, or nothing when they ask for the window: no
// argument, or a single path to open. Output goes to stdout, errors to stderr.
std::optional<int> runHeadless(const std::vector<std::string>& arguments);

} // namespace tr
