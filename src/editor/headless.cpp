/*
 * Runs the program's commands without a window and turns their outcome into an exit code.
 * runHeadless decides whether the arguments mean a command at all, and run then picks the branch
 * by the first argument, checks the argument count and calls the work, handing picture commands to
 * the function it was given. Results go to stdout, while progress, warnings and errors go to
 * stderr, so output can be piped. Failures travel as exceptions up to runHeadless, the one place
 * that turns them into messages and codes.
 */
#include "editor/headless.h"

#include "editor/export_commands.h"
#include "editor/edited_textures.h"
#include "editor/export_list_file.h"
#include "editor/mod_creation.h"
#include "editor/resource_listing.h"
#include "editor/texture_kind.h"
#include "editor/texture_search.h"
#include "editor/undo_history.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "io/file_lock.h"
#include "io/text.h"
#include "journal/edit_journal.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/tga_file.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

namespace tr {

namespace {

namespace fs = std::filesystem;

void printRows(const RecordTable& table, const std::vector<FieldId>& fields)
{
    std::string line;
    for (const FieldId& field : fields) {
        // An empty line marks the first title, which works as long as the first field's name is
        // not empty.
        if (!line.empty())
            line += '\t';
        line += field.name;
    }
    std::cout << line << '\n';
    for (int row = 0; row < table.count(); ++row) {
        line.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            // The index decides here, not the line's emptiness: a first cell without text must
            // still be followed by its tab, or the row's other cells would slip one column to the
            // left.
            if (i)
                line += '\t';
            // Escaping turns tabs and line ends inside a name into visible text, so each record
            // stays on one line with its columns intact.
            line += escapedCell(table.displayText(row, fields[i]));
        }
        std::cout << line << '\n';
    }
}

// Progress of --make-mod on stderr: one line per this many textures.
constexpr int ProgressLineEvery = 100;

void makeMod(const fs::path& list, const fs::path& target)
{
    RecordTable ex = makeExportTable();
    loadExportList(list, ex);
    // Refused before createMod is called, so an empty list never gets as far as the target.
    if (ex.isEmpty())
        throw Error("The export list " + list.string() + " holds no items; no mod was written");
    ArchiveComponent compress;
    createMod(compress, exportItemsOf(ex), target, [](int done, int total) {
        // Progress goes to stderr at multiples of 100 only: a run over 250 textures can report 100
        // and 200, and its end is not announced.
        if (done > 0 && done % ProgressLineEvery == 0)
            std::cerr << "texrigger: " << done << " of " << total << " textures written\n";
    });
}

// The data file whose journal --undo and --history read: a missing one is
// said as such, not as a file without history.
fs::path existingDataFile(const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
    // The overload with an error code does not throw, so a path that cannot be examined is treated
    // like a missing file and gets the same message.
    std::error_code error;
    if (!fs::is_regular_file(dataFile, error))
        throwCannotOpen(dataFile.string());
    return dataFile;
}

// --history: newest edit first. A journal that stops reading early still
// lists what it holds before the damage, and says so on stderr.
int printHistory(const fs::path& dataFile)
{
    const JournalContents contents = readJournal(dataFile);
    // Edits are stored oldest first, so walking backwards lists the newest first. Labels are
    // escaped before historyLine adds its own tabs, which must stay real ones.
    for (auto edit = contents.edits.rbegin(); edit != contents.edits.rend(); ++edit)
        std::cout << historyLine(*edit, escapedCell(edit->label)) << '\n';
    // The exit code tells a script that the list may be incomplete, although the lines above were
    // printed as usual.
    if (contents.problem.empty())
        return ExitOk;
    std::cerr << "texrigger: the undo journal " << journalPathFor(dataFile).string() << " reads only up to "
              << contents.readableEnd << " bytes: " << contents.problem << '\n';
    return ExitFailure;
}

void makeModFromEdits(const fs::path& chosen, const fs::path& target)
{
    const std::vector<ExportItem> items = editedTextureItems(chosen);
    // The check comes before createMod, so a journal without texture edits leads to a message and
    // not to an empty mod.
    if (items.empty())
        throw Error("The undo journal of " + dataFileFor(chosen).string() + " holds no edit of a texture; no mod was written");
    ArchiveComponent compress;
    createMod(compress, items, target, [](int done, int total) {
        if (done > 0 && done % ProgressLineEvery == 0)
            std::cerr << "texrigger: " << done << " of " << total << " textures written\n";
    });
    // Printed only once createMod has returned, so the line on stdout stands for a finished mod.
    std::cout << items.size() << (items.size() == 1 ? " texture" : " textures") << " written to " << target.string()
              << '\n';
}

// --find: every texture whose name contains the text, in every dictionary;
// found or not decides the exit code, as grep's does.
int printFound(const fs::path& chosen, const std::string& text)
{
    RecordTable directory = makeDirectoryTable();
    openResource(chosen, directory);
    std::vector<ResourceEntry> entries;
    // Entries are gathered in the table's current order and passed on together, so one index
    // covers the whole archive.
    for (int row = 0; row < directory.count(); ++row)
        entries.push_back(resourceEntryAt(directory, row));
    const TextureIndex index = indexTextures(dataFileFor(chosen), entries);
    // These problems are warnings: the search goes on with what was indexed, and they do not
    // influence the exit code.
    for (const std::string& problem : index.problems)
        std::cerr << "texrigger: " << problem << '\n';
    const std::vector<FoundTexture> found = findTextures(index, text);
    // The title line is printed even when nothing is found, so a script can always skip one line.
    std::cout << "Dictionary\tTexture\tType\tDimensions\n";
    for (const FoundTexture& f : found)
        std::cout << escapedCell(f.dictionary) << '\t' << escapedCell(f.texture.name) << '\t'
                  << escapedCell(f.texture.type) << '\t' << escapedCell(f.texture.dimensions) << '\n';
    return found.empty() ? ExitFailure : ExitOk;
}

int run(std::vector<std::string> args, PictureCommands pictures)
{
    // args[0] exists because runHeadless returns earlier for an empty list. The real arguments
    // start at args[1].
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::cout << headlessUsage();
        return ExitOk;
    }
    // Declared outside the branches so that a lock taken in one of them is held until run returns,
    // which covers the reading and the printing or writing that follows.
    std::optional<ReadLock> reading;
    if (command == "--list") {
        // The counts leave out the command itself, so --list takes PATH alone or PATH and ENTRY,
        // which makes a size of 2 or 3.
        requireCount(args, 1, 2);
        if (args.size() == 2) { // the entries come from the directory, which no edit writes
            RecordTable directory = makeDirectoryTable();
            openResource(args[1], directory);
            printRows(directory, {ResourceField::Pos, ResourceField::Name, ResourceField::FPos,
                                  ResourceField::Size, ResourceField::Ext});
        } else {
            // The lock is taken before the table is read, so that it covers the dictionary's
            // listing from the start.
            lockForReading(reading, args[1]);
            printRows(texturesListed(args[1], args[2]),
                      {TextureField::Pos, TextureField::Name, TextureField::Desc, TextureField::Type,
                       TextureField::Dimensions, TextureField::Size, TextureField::SizeBytes, TextureField::FPos,
                       TextureField::ImagePos, TextureField::Bits, TextureField::Levels, TextureField::Format,
                       TextureField::Problem});
        }
    } else if (command == "--find") {
        requireCount(args, 2, 2);
        lockForReading(reading, args[1]);
        // Returns directly because finding nothing has its own exit code, which the ExitOk at the
        // end would hide.
        return printFound(args[1], args[2]);
    } else if (isPictureCommand(args)) {
        // The picture commands are supplied from outside; without them the command is known but
        // cannot run, which is a different error from an unknown option.
        if (!pictures)
            throw Error("The command " + command + " needs the picture readers and writers, which this program has not loaded");
        // Argument counts and locks are not handled here for these commands; the arguments are
        // passed on whole, with the command still in front.
        return pictures(args);
    } else if (command == "--save-tga") {
        requireCount(args, 4, 4);
        lockForReading(reading, args[1]);
        // Finds the data file and texture record from the three names first, so SaveTGA works on a
        // known place.
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        SaveTGA(where.dataFile, where.texture, args[4]);
    } else if (command == "--extract") {
        requireCount(args, 3, 3);
        lockForReading(reading, args[1]);
        extractEntry(dataFileFor(args[1]), entryNamed(args[1], args[2]), args[3]);
    } else if (command == "--make-mod-from-edits") {
        requireCount(args, 2, 2);
        lockForReading(reading, args[1]);
        makeModFromEdits(args[1], args[2]);
    } else if (command == "--undo") {
        requireCount(args, 1, 1);
        // existingDataFile is evaluated first, so a missing file is reported before an undo is
        // tried. The finished line is escaped as a whole, since labels and texture names in it may
        // hold control characters.
        std::cout << escapedCell(undoneLine(undoNewestEdit(existingDataFile(args[1])))) << '\n';
    } else if (command == "--journal-reset") {
        requireCount(args, 1, 1);
        std::cout << escapedCell(resetJournal(existingDataFile(args[1])).string()) << '\n';
    } else if (command == "--history") {
        requireCount(args, 1, 1);
        // Passes on the code for a damaged journal.
        return printHistory(existingDataFile(args[1]));
    } else if (command == "--make-mod") {
        requireCount(args, 2, 2);
        makeMod(args[1], args[2]);
    } else {
        // Raised as a UsageError, so that the usage text follows the message.
        throw UsageError("Unknown option " + command);
    }
    return ExitOk;
}

} // namespace

bool isPictureCommand(const std::vector<std::string>& arguments)
{
    // Built once, on the first call. A picture command missing from this set would reach the end
    // of run and be called an unknown option.
    static const std::set<std::string, std::less<>> commands = {"--save-png", "--save-alpha", "--export-all",
                                                                 "--import", "--import-alpha", "--import-folder"};
    // The test for an empty list has to come first, as arguments[0] does not exist there.
    return !arguments.empty() && commands.count(arguments[0]) > 0;
}

RecordTable texturesListed(const fs::path& chosen, const std::string& entryName)
{
    RecordTable textures = makeTextureTable();
    const ResourceEntry entry = entryNamed(chosen, entryName);
    // An entry that is not a dictionary gives an empty table and no error, so --list prints just
    // the titles for it.
    if (isTextureDictionaryName(entry.name))
        listTextures(dataFileFor(chosen), entry, textures, DefaultTextureSortField);
    return textures;
}

// The lock is constructed inside the caller's optional and lasts as long as the caller keeps that.
// When there is no regular data file the optional stays empty and nothing is raised here.
void lockForReading(std::optional<ReadLock>& lock, const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
    std::error_code error;
    if (fs::is_regular_file(dataFile, error))
        lock.emplace(dataFile);
}

void requireCount(const std::vector<std::string>& args, size_t least, size_t most)
{
    // The added 1 stands for the command in args[0]: with least and most both 4, as for
    // --save-tga, exactly 5 arguments pass.
    if (args.size() < least + 1 || args.size() > most + 1)
        throw UsageError("Wrong number of arguments for " + args[0]);
}

std::string headlessUsage()
{
    // The adjacent literals join into one string, so each line needs its own line end. Options are
    // matched in run and isPictureCommand, not here, so a new one has to be added in both places.
    // Doubled backslashes print as single ones.
    return "Usage: texrigger [PATH]\n"
           "       texrigger --list PATH [ENTRY]\n"
           "       texrigger --find PATH TEXT\n"
           "       texrigger --save-tga PATH ENTRY TEXTURE OUT\n"
           "       texrigger --save-png PATH ENTRY TEXTURE OUT\n"
           "       texrigger --save-alpha PATH ENTRY TEXTURE OUT\n"
           "       texrigger --extract PATH ENTRY OUT\n"
           "       texrigger --export-all PATH ENTRY DIR [--format tga|png]\n"
           "       texrigger --export-all PATH - DIR [--format tga|png]\n"
           "       texrigger --import PATH ENTRY TEXTURE PICTURE [ALPHA_PICTURE]\n"
           "       texrigger --import-alpha PATH ENTRY TEXTURE ALPHA_PICTURE\n"
           "       texrigger --import-folder PATH ENTRY DIR\n"
           "       texrigger --import-folder PATH - DIR\n"
           "       texrigger --undo PATH\n"
           "       texrigger --history PATH\n"
           "       texrigger --journal-reset PATH\n"
           "       texrigger --make-mod LIST.txt OUT.GTA3_Mod\n"
           "       texrigger --make-mod-from-edits PATH OUT.GTA3_Mod\n"
           "\n"
           "Without an option the editor window starts, opening PATH when given.\n"
           "PATH is an archive directory (.dir), a San Andreas archive (a .img holding\n"
           "its own directory) or a loose texture dictionary (.txd);\n"
           "ENTRY and TEXTURE are matched ignoring letter case. ALPHA_PICTURE with\n"
           "--import is for 8-bit textures (colour and alpha together); a 32-bit\n"
           "texture keeps its colours and takes an alpha picture with --import-alpha.\n"
           "Textures of every kind are saved and exported; a kind beyond 8-bit paletted,\n"
           "16-bit and 32-bit (DXT, 4-bit palettes, mip levels, ...) as a 32-bit TGA of\n"
           "its full-size level. --save-png and --format png write PNG files instead.\n"
           "Control characters in names are printed escaped (\\t, \\n, \\xNN, and \\\\\n"
           "for a backslash), so every listed row keeps its tab-separated columns.\n"
           "LIST.txt is an export list file as the editor's \"Save List\" writes it: one\n"
           "line per texture, seven fields separated by \"|\":\n"
           "  SOURCE|FILE|DICTIONARY|TEXTURE|BITS|FPOS|SIZE\n"
           "SOURCE is the full path of the game file holding the texture (a .img or a\n"
           ".txd), FILE its file name (shown in the window's list only), DICTIONARY and\n"
           "TEXTURE the names, BITS the texture's bits per pixel, FPOS the byte offset of\n"
           "its texture record in SOURCE and SIZE the record's length, all three decimal:\n"
           "  /games/gta3/models/gta3.img|gta3.img|generic.txd|road|16|2048|43124\n"
           "--undo takes back the newest import (or patch) of PATH's data file (the\n"
           "archive's .img, or the .txd) from its undo journal, DATAFILE.undo; --history\n"
           "lists the journal's edits newest first: label, local time, textures, bytes.\n"
           "--journal-reset keeps a damaged undo journal aside (moved to\n"
           "DATAFILE.undo.damaged-TIME, the new name printed) so that PATH's data file\n"
           "starts a new history; the edits it held can no longer be undone.\n"
           "ENTRY - stands for every dictionary of the archive: --export-all writes each\n"
           "to DIR/<dictionary>/, --import-folder reads pictures from such sub-folders.\n"
           "--find lists the textures of every dictionary whose names contain TEXT\n"
           "(letter case ignored): dictionary, texture, type, dimensions; it exits with\n"
           "0 when it found one, 1 when not.\n"
           "--import-folder imports every picture named after a texture (extension and\n"
           "letter case ignored) as one edit; --make-mod-from-edits packs every texture\n"
           "the journal's edits changed into a mod.\n";
}

std::optional<int> runHeadless(const std::vector<std::string>& arguments, PictureCommands pictures)
{
    // Nothing, or a single argument that does not start with "-", means the window should start,
    // with that argument as the path. Two arguments such as "a b" do go to run, where "a" is an
    // unknown option.
    if (arguments.empty() || (arguments.size() == 1 && !arguments[0].starts_with("-")))
        return std::nullopt;
    // Handlers are tried in order, so the one for UsageError stands before the general one; behind
    // it, a usage error could lose its usage text and its own exit code.
    try {
        return run(arguments, pictures);
    } catch (const UsageError& error) {
        std::cerr << "texrigger: " << error.what() << "\n\n" << headlessUsage();
        return ExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "texrigger: " << error.what() << '\n';
        return ExitFailure;
    }
}

} // namespace tr
