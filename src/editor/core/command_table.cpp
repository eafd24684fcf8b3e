/*
 * Keeps the fixed list of headless commands and builds the usage texts from its rows. commandNamed
 * looks a row up, and its result, null included, can go straight to usageHint, which wraps the
 * line made by usageOf. The span and the pointers handed out refer to static storage, so they stay
 * valid for the whole run.
 */
#include "editor/core/command_table.h"

#include <array>

namespace tr {

namespace {

// The array size must follow the number of rows: a missing row would leave an empty command at the
// end that still compiles. An option counts as two arguments, itself and its value, so --import
// takes up to 4 + 1 alpha picture + 3 * 2 = 11.
constexpr std::array<Command, 20> Commands = {{
    {CommandId::List, "--list", "PATH [ENTRY]", 1, 2, false},
    {CommandId::Find, "--find", "PATH TEXT", 2, 2, false},
    {CommandId::SaveTga, "--save-tga", "PATH ENTRY TEXTURE OUT", 4, 4, false},
    {CommandId::SavePng, "--save-png", "PATH ENTRY TEXTURE OUT", 4, 4, true},
    {CommandId::SaveAlpha, "--save-alpha", "PATH ENTRY TEXTURE OUT", 4, 4, true},
    {CommandId::Extract, "--extract", "PATH ENTRY OUT", 3, 3, false},
    // Four more for "--format tga|png" and "--jobs N", which the command takes off first.
    {CommandId::ExportAll, "--export-all", "PATH ENTRY DIR [--format tga|png] [--jobs N]", 3, 7, true},
    // Options ("--size WxH", "--kind KIND", "--levels N", "--mask MASK") are
    // taken off by the command, which then counts what is left.
    {CommandId::Import, "--import",
     "PATH ENTRY TEXTURE PICTURE [ALPHA_PICTURE] [--size keep|picture|WxH] [--kind KIND] [--levels keep|full|N]", 4,
     11, true},
    {CommandId::ImportAlpha, "--import-alpha", "PATH ENTRY TEXTURE ALPHA_PICTURE", 4, 4, true},
    {CommandId::ImportFolder, "--import-folder",
     "PATH ENTRY|- DIR [--size keep|picture|WxH] [--kind KIND] [--levels keep|full|N] [--jobs N]", 3, 11, true},
    {CommandId::AddTexture, "--add-texture", "PATH ENTRY NAME PICTURE [--kind KIND] [--levels full|N] [--mask MASK]", 4,
     10, true},
    {CommandId::RemoveTexture, "--remove-texture", "PATH ENTRY TEXTURE", 3, 3, false},
    {CommandId::RenameTexture, "--rename-texture", "PATH ENTRY TEXTURE NEWNAME [--mask MASK]", 4, 6, false},
    {CommandId::Compact, "--compact", "PATH", 1, 1, false},
    {CommandId::Undo, "--undo", "PATH", 1, 1, false},
    {CommandId::History, "--history", "PATH", 1, 1, false},
    {CommandId::JournalReset, "--journal-reset", "PATH [--force]", 1, 2, false},
    {CommandId::MakeMod, "--make-mod", "LIST.txt OUT.GTA3_Mod", 2, 2, false},
    {CommandId::MakeModFromEdits, "--make-mod-from-edits", "PATH OUT.GTA3_Mod", 2, 2, false},
    {CommandId::Help, "--help", "", 0, 0, false},
}};

} // namespace

std::span<const Command> commands() { return Commands; }

// Compares names exactly, letter case included, and returns null when no row matches.
const Command* commandNamed(std::string_view name)
{
    if (name == "-h")
        name = "--help";
    for (const Command& command : Commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

std::string usageOf(const Command& command)
{
    std::string line = "texrigger " + std::string(command.name);
    // A command without arguments, such as --help, gets no trailing space.
    if (!command.arguments.empty()) {
        line += ' ';
        line += command.arguments;
    }
    return line;
}

std::string usageHint(const Command* command)
{
    if (!command)
        return "see texrigger --help";
    return "usage: " + usageOf(*command) + " (see texrigger --help)";
}

} // namespace tr
