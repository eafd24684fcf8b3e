/*
 * Carries out the patcher's command line without a window: runHeadless decides whether the
 * arguments ask for a command at all, run picks the command by the first argument, and each
 * command parses the rest itself and returns an exit code. Results go to stdout, while complaints
 * and usage errors go to stderr. A malformed command line is raised as a UsageError from wherever
 * it is noticed and becomes a message, a usage hint and ExitUsage in runHeadless. The commands
 * that write or undo print their log through PrintedLog, whose last line has to be ended before
 * anything is printed after it.
 */
#include "patcher/headless.h"

#include "container/mod_package.h"
#include "io/error.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/mod_file_list.h"
#include "patcher/mod_reader.h"
#include "patcher/patch_list.h"
#include "patcher/patch_messages.h"
#include "patcher/patch_run.h"
#include "patcher/undo_run.h"
#include "patcher/applied_mods.h"
#include "patcher/check_run.h"
#include "patcher/run_summary.h"

#include <chrono>
#include <iostream>

namespace tr::patcher {

namespace {

namespace fs = std::filesystem;

// A command line the commands cannot take; command names the one whose
// usage line follows the message (empty: no known command).
struct UsageError : Error {
    explicit UsageError(const std::string& message, std::string command = {})
        : Error(message), command(std::move(command))
    {
    }
    std::string command;
};

// Each command's arguments as its usage line and the help show them.
struct CommandUsage {
    std::string_view name;
    std::string_view arguments;
};
// Both the help and the usage hints are built from this table, but run compares the names on its
// own, so a new command has to be added in both places.
constexpr CommandUsage Commands[] = {
    {"--apply", "MOD [--game-dir DIR] [--allow-resize]"},
    {"--check", "MOD [--game-dir DIR] [--allow-resize]"},
    {"--applied", "[--game-dir DIR]"},
    {"--undo", "MOD [--game-dir DIR]"},
    {"--undo-all", "[--game-dir DIR]"},
    {"--list", "MOD"},
    {"--help", ""},
};

std::string usageOf(const CommandUsage& command)
{
    std::string line = "modsplicer " + std::string(command.name);
    // A command without arguments, such as --help, gets no trailing space.
    if (!command.arguments.empty()) {
        line += ' ';
        line += command.arguments;
    }
    return line;
}

// A name that is not in the table, the empty one included, gets the general hint instead of a
// usage line.
std::string usageHint(const std::string& name)
{
    for (const CommandUsage& command : Commands)
        if (command.name == name)
            return "usage: " + usageOf(command) + " (see modsplicer --help)";
    return "see modsplicer --help";
}

// The log on stdout, line for line as the window shows it: a line is ended
// when the next one starts, so " - OK!" lands on the line it belongs to.
// Lines are handed to the system at most every FlushEvery (and when the
// log ends), not one call per line: a run of thousands of textures
// otherwise spends more time in those calls than in its writes, and a
// reader of the log still sees it move.
class PrintedLog : public PatchReporter {
public:
    // The flush here does not depend on the time: end may have held its own back because the last
    // one was less than FlushEvery ago, and the log's tail would then stay in the buffer.
    ~PrintedLog() override
    {
        end();
        std::cout.flush();
    }
    // The line is left open, without its line end, so that appendToLastLine can still add to it;
    // the next logLine or end closes it.
    void logLine(const std::string& line) override
    {
        end();
        std::cout << line;
        open_ = true;
    }
    void appendToLastLine(const std::string& text) override { std::cout << text; }
    void setProgressRange(int) override {}
    void setProgressPosition(int) override {}
    // Closes the open line, if there is one, so a second call adds no empty line. The flush is
    // timed from the last one: after a flush at 0 ms, a call at 20 ms leaves its text buffered and
    // one at 60 ms hands over both. Called from logLine, it runs before the new line is printed,
    // so that line waits for a later flush.
    void end()
    {
        if (open_)
            std::cout << '\n';
        open_ = false;
        const auto now = std::chrono::steady_clock::now();
        if (now - flushed_ >= FlushEvery) {
            std::cout.flush();
            flushed_ = now;
        }
    }

private:
    static constexpr std::chrono::milliseconds FlushEvery{50};
    bool open_ = false;
    std::chrono::steady_clock::time_point flushed_{};
};

// MOD [--game-dir DIR] of --apply, --check and --undo: the mod, and the
// folder its targets are searched from; --apply and --check also take
// --allow-resize.
struct ModAndFolder {
    fs::path mod;
    fs::path searchFolder;
    bool allowResize = false;
};

ModAndFolder modAndFolder(const std::vector<std::string>& args)
{
    fs::path mod;
    std::optional<fs::path> gameDir;
    bool allowResize = false;
    for (size_t i = 1; i < args.size(); ++i) {
        // A second --allow-resize, or one given to --undo, fails this test and ends in the last
        // branch as an unexpected argument.
        if (args[i] == "--allow-resize" && (args[0] == "--apply" || args[0] == "--check") && !allowResize) {
            allowResize = true;
        } else if (args[i] == "--game-dir") {
            // Refuses a second --game-dir as well as one with nothing after it, so the step to
            // args[++i] below stays within the list.
            if (gameDir || i + 1 == args.size())
                throw UsageError("--game-dir takes one folder", args[0]);
            gameDir = fs::path(args[++i]);
        } else if (mod.empty() && !args[i].starts_with("--")) {
            // Only the first bare argument becomes the mod; a further one is reported as
            // unexpected.
            mod = args[i];
        } else {
            throw UsageError("Unexpected argument " + args[i], args[0]);
        }
    }
    if (mod.empty())
        throw UsageError(args[0] + " needs a mod file", args[0]);
    return {mod, gameDir ? *gameDir : searchFolderOf(mod), allowResize};
}

int apply(const std::vector<std::string>& args)
{
    const ModAndFolder where = modAndFolder(args);
    Patcher patcher;
    patcher.setAllowResize(where.allowResize);
    // Declared outside the try block so that the handler can still end its open line.
    PrintedLog log;
    try {
        const PatchOutcome outcome = patcher.applyMod(where.mod, where.searchFolder, log);
        // The closing lines go through the same log, so they follow the run's last line in order
        // and end that line first.
        for (const std::string& line : closingLines(outcome, where.searchFolder, PatchMessage::ChooseOnCommandLine))
            log.logLine(line);
        // Tested before allWritten, so an unreadable mod has its own exit code and is not reported
        // as skipped textures.
        if (!outcome.modRead)
            return ExitModUnreadable;
        return outcome.allWritten() ? ExitAllWritten : ExitSomeSkipped;
    } catch (const std::exception& error) {
        // An error the run does not expect ends it, as in the window.
        log.end();
        // The log's line is already ended, so the message starts on a line of its own even when
        // stdout and stderr share a terminal. std::cerr is tied to std::cout, so the buffered log
        // comes out before it.
        std::cerr << "modsplicer: " << error.what() << '\n';
        return ExitSomeSkipped;
    }
}

int undo(const std::vector<std::string>& args)
{
    const ModAndFolder where = modAndFolder(args);
    PrintedLog log;
    const UndoOutcome outcome = undoMod(where.mod, where.searchFolder, log);
    // Ends the last line before the message to stderr can follow it.
    log.end();
    if (!outcome.modRead)
        return ExitModUnreadable;
    if (outcome.allUndone())
        return ExitAllWritten;
    std::cerr << "modsplicer: " << outcome.undone << " of " << outcome.targets << " targets undone\n";
    return ExitSomeSkipped;
}

// [--game-dir DIR] alone: the game folder, the working directory without it.
fs::path gameFolder(const std::vector<std::string>& args)
{
    // args holds the command itself, so a size of 1 means no arguments and 3 means exactly
    // --game-dir and its folder. Other forms are refused, a mod file among them.
    if (args.size() == 1)
        return fs::path(".");
    if (args.size() == 3 && args[1] == "--game-dir")
        return fs::path(args[2]);
    throw UsageError(args[0] + " takes [--game-dir DIR] and nothing else", args[0]);
}

// Prints the table row by row while the check runs, then the notes on missing targets. The exit
// code follows --apply: an unreadable mod comes first, then whether anything was skipped; textures
// that would change do not count against it.
int check(const std::vector<std::string>& args)
{
    const ModAndFolder where = modAndFolder(args);
    // The log's lines (an unreadable mod's reason) go to stderr: stdout is
    // the check's table.
    class ErrorLog : public PatchReporter {
    public:
        void logLine(const std::string& line) override { std::cerr << "modsplicer: " << line << '\n'; }
        void appendToLastLine(const std::string&) override {}
        void setProgressRange(int) override {}
        void setProgressPosition(int) override {}
    } log;
    const CheckOutcome outcome =
        checkMod(where.mod, where.searchFolder, [](const std::string& row) { std::cout << row << '\n'; }, log, {},
                 where.allowResize);
    // closingLines takes the outcome of a run, so the two fields the check knows are copied into
    // one to get the same wording about missing targets.
    PatchOutcome asRun;
    asRun.modRead = outcome.modRead;
    asRun.missingTargets = outcome.missingTargets;
    const std::vector<std::string> closing = closingLines(asRun, where.searchFolder, PatchMessage::ChooseOnCommandLine);
    // Starts at 1 because the first closing line is left out here; the others go to stderr to keep
    // stdout a plain table.
    for (size_t i = 1; i < closing.size(); ++i)
        std::cerr << "modsplicer: " << closing[i] << '\n';
    if (!outcome.modRead)
        return ExitModUnreadable;
    return outcome.skipped == 0 ? ExitAllWritten : ExitSomeSkipped;
}

// Mods that could be listed are printed even when there are problems; the problems go to stderr
// and turn the exit code to 1.
int applied(const std::vector<std::string>& args)
{
    const AppliedState state = appliedMods(gameFolder(args));
    for (const AppliedMod& mod : state.mods)
        std::cout << appliedRow(mod) << '\n';
    for (const std::string& problem : state.problems)
        std::cerr << "modsplicer: " << problem << '\n';
    return state.problems.empty() ? 0 : 1;
}

// Works from a game folder instead of a mod, so there is no exit code for an unreadable mod here:
// the result is either all undone or not.
int undoAll(const std::vector<std::string>& args)
{
    const fs::path folder = gameFolder(args);
    PrintedLog log;
    const UndoOutcome outcome = undoAllMods(folder, log);
    log.end();
    if (outcome.allUndone())
        return ExitAllWritten;
    std::cerr << "modsplicer: " << outcome.undone << " of " << outcome.targets << " edits undone\n";
    return ExitSomeSkipped;
}

int list(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw UsageError("--list takes one mod file", args[0]);
    // The list is read completely before the first row is printed, so a mod that fails to read
    // leaves stdout empty, without even the header row.
    std::vector<ModFileRecord> records;
    try {
        ArchiveComponent compress;
        ModReader reader(compress, args[1]);
        records = readCheckedFileList(reader);
    } catch (const std::exception& error) {
        std::cerr << "modsplicer: " << PatchMessage::ErrorOpeningMod << ": " << error.what() << '\n';
        return ExitModUnreadable;
    }
    std::cout << PatchField::IMGName.name << '\t' << PatchField::TXDName.name << '\t' << PatchField::ImageName.name
              << '\t' << PatchField::ArcName.name << '\t' << PatchField::Bits.name << '\n';
    // Names escaped as texrigger --list escapes them: a tab or line end in
    // a name would otherwise make a row of other columns.
    for (const ModFileRecord& r : records)
        std::cout << escapedCell(r.IMGName) << '\t' << escapedCell(r.TXDName) << '\t' << escapedCell(r.ImageName)
                  << '\t' << escapedCell(r.ArcName) << '\t' << r.Bits << '\n';
    return 0;
}

// Expects at least the command in args[0]; runHeadless does not call it with an empty list.
int run(const std::vector<std::string>& args)
{
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        // The hint is asked for as --help even when -h was typed, since only the long name is in
        // Commands.
        if (args.size() != 1)
            throw UsageError("--help takes no arguments", "--help");
        std::cout << usage();
        return 0;
    }
    if (command == "--apply")
        return apply(args);
    if (command == "--undo")
        return undo(args);
    if (command == "--undo-all")
        return undoAll(args);
    if (command == "--check")
        return check(args);
    if (command == "--applied")
        return applied(args);
    if (command == "--list")
        return list(args);
    // No command is passed along, so the general hint follows instead of a usage line.
    throw UsageError("Unknown option " + command);
}

} // namespace

// The usage lines come from Commands, but the text below them is written by hand: a change to a
// command's behaviour or exit codes has to be made here too.
std::string usage()
{
    std::string text = "Usage: modsplicer [MOD]\n";
    for (const CommandUsage& command : Commands)
        text += "       " + usageOf(command) + "\n";
    return text + "\n"
           "Without an option the patcher window starts; given a MOD it applies it at once.\n"
           "--apply applies MOD without a window and prints the log. Targets are searched\n"
           "for from the folder of MOD, or from DIR when given: there, then in models/,\n"
           "txd/, ../txd/ and ../models/ (letter case ignored). Exit code 0 when every\n"
           "texture was written or found in place, 1 when some were skipped, 2 when MOD\n"
           "could not be read (every entry is expanded before the first write: a damaged\n"
           "mod writes nothing).\n"
           "--check writes nothing and prints per texture of MOD, tab-separated: dictionary,\n"
           "texture, \"would change\", \"already in place\" or \"skipped: REASON\", and\n"
           "\"changed before by NAME (TIME)\" when an applied mod or an import did; then a\n"
           "summary line. Exit codes as --apply's. With --allow-resize it checks as\n"
           "--apply --allow-resize would apply.\n"
           "--applied lists the mods applied to the game in DIR (the working directory\n"
           "without it), newest first, from the journals of its data files: name (an\n"
           "editor's import as \"import: LABEL\"), local time, textures, and whether it can\n"
           "be undone alone or which later edits to undo first.\n"
           "A texture whose record in MOD has another length, size, kind or level count\n"
           "than the game's is skipped, unless --allow-resize is given: then its dictionary\n"
           "is written anew around it (in its own sectors when it fits, else at the end of\n"
           "the archive), in the same undoable edit.\n"
           "--undo takes back, on each target of MOD found as --apply finds it, the newest\n"
           "edit that MOD made there (kept in the journal <data file>.undo beside it), also\n"
           "under later edits that left its textures alone, and prints what it restored.\n"
           "Exit code 0 when every target was undone, 1 when one was not (a later mod or\n"
           "import changed the same textures, or the file changed since: nothing is\n"
           "written there), 2 when MOD could not be read.\n"
           "--undo-all takes back every mod applied to the game in DIR, newest first; the\n"
           "editor's imports stay. Exit code 0 when every mod was undone, 1 otherwise.\n"
           "--list prints the mod's file list, tab-separated, and changes nothing.\n";
}

// Returns nothing when the window should start: with no arguments, or with a single one that does
// not begin with a dash, which is then the mod to open. Two bare arguments do go to run, which
// refuses the first as an unknown option. Only a UsageError is handled here; other exceptions that
// a command lets out pass on to the caller.
std::optional<int> runHeadless(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || (arguments.size() == 1 && !arguments[0].starts_with("-")))
        return std::nullopt;
    try {
        return run(arguments);
    } catch (const UsageError& error) {
        std::cerr << "modsplicer: " << error.what() << '\n' << usageHint(error.command) << '\n';
        return ExitUsage;
    }
}

} // namespace tr::patcher
