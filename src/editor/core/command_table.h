#pragma once
// The editor's headless commands, each once: its name, the arguments its
// usage line shows, how many it takes, and whether it stands on Qt's
// picture readers and writers (and so runs in the window module). The help
// text, the usage line of a wrong command line and the dispatch of both
// halves all read this one table, so a command cannot be known to one of
// them and missing from another.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tr {

enum class CommandId {
    Help,
    List,
    Find,
    SaveTga,
    SavePng,
    SaveAlpha,
    Extract,
    ExportAll,
    Import,
    ImportAlpha,
    ImportFolder,
    AddTexture,
    RemoveTexture,
    RenameTexture,
    Compact,
    Undo,
    History,
    JournalReset,
    MakeMod,
    MakeModFromEdits,
};

struct Command {
    CommandId id;
    std::string_view name;      // as typed: "--save-tga"
    std::string_view arguments; // after the name, as the usage line shows them
    size_t least;               // arguments after the name, at least
    size_t most;                // and at most
    bool picture;               // runs through Qt's picture readers and writers
};

// Every command, in the order the help lists them.
std::span<const Command> commands();

// The command the name asks for ("-h" is --help), or nothing.
const Command* commandNamed(std::string_view name);

// "texrigger --save-tga PATH ENTRY TEXTURE OUT".
std::string usageOf(const Command& command);

// What a wrong command line prints after its message: the command's usage
// line, or for no known command only where the help is.
std::string usageHint(const Command* command);

} // namespace tr
