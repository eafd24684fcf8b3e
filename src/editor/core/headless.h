#pragma once
// The editor's commands without a window: list, save, extract, export and
// import from the command line, through the same functions the window's
// commands call. They create no widget and need no display.
//
// Two halves: the commands here need no Qt library (listing, TGA files,
// raw entries, mods, the undo journal); those that read or write picture
// files through Qt's picture readers and writers (picture_commands.h) are
// handed in by the caller. The program runs the first half itself and
// loads the second with its window module, so a mod or a listing starts
// without Qt's start-up cost.
#include "editor/core/command_table.h"
#include "io/error.h"
#include "io/file_lock.h"
#include "table/record_table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tr {

// Exit codes of the headless commands.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// A command line the commands cannot take (an unknown option, a wrong
// number of arguments): the command's usage line follows the message. A
// command that understood its arguments and will not do what they ask (a
// picture for a texture that takes none) raises a plain Error instead.
struct UsageError : Error {
    explicit UsageError(const std::string& message, const Command* command = nullptr)
        : Error(message), command(command)
    {
    }
    const Command* command; // whose usage line to show; none for an unknown option
};

// The usage text --help prints.
std::string headlessUsage();

// True for the commands that stand on Qt's picture readers and writers
// (the table's picture commands).
bool isPictureCommand(const std::vector<std::string>& arguments);

// Runs one of those commands (arguments as runHeadless takes them) and
// returns its exit code; raises as the other commands do.
using PictureCommands = int (*)(std::vector<std::string>& arguments);

// Runs the command the arguments (without the program name) ask for and
// returns its exit code, or nothing when they ask for the window: no
// argument, or a single path to open. Output goes to stdout, errors to
// stderr. A picture command goes to `pictures`; without it, it stops with
// an error.
std::optional<int> runHeadless(const std::vector<std::string>& arguments, PictureCommands pictures);

// What the commands of both halves share.
// The textures of an entry as the texture grid lists them (none when the
// entry is no texture dictionary).
RecordTable texturesListed(const std::filesystem::path& chosen, const std::string& entryName);
// Commands that read texture bytes hold a reader's lock on the data file
// while they read, so they never show or save a half-written edit. A data
// file that is not there (or no regular file) is left to the command, which
// says so in its own words.
void lockForReading(std::optional<ReadLock>& lock, const std::filesystem::path& chosen);
// "--mask MASK" taken out of the arguments wherever it stands; empty when absent.
std::optional<std::string> takeMaskOption(std::vector<std::string>& args);

// Refuses (tr::Error) an output name whose extension says a picture kind
// other than the one the command writes ("x.jpg" for --save-png); a name
// without an extension, or with one that is no picture kind, is taken.
void requireOwnExtension(const std::filesystem::path& target, const std::string& extension,
                         const std::string& command);
// Raises a UsageError unless the command has from least to most arguments
// (by default as many as the command table allows it).
void requireCount(const std::vector<std::string>& args, size_t least, size_t most);
void requireCount(const std::vector<std::string>& args);

} // namespace tr
