/*
 * Runs one command given on the command line without opening a window, and turns its result into
 * an exit code. runHeadless decides whether there is a command at all; run then looks it up,
 * checks its argument count, and either hands it to the picture callback or handles it in the
 * switch. Results go to stdout, while progress, problems and errors go to stderr, so the output
 * can be piped. Failures travel as exceptions up to runHeadless, which words them. Commands that
 * read textures take a read lock on the data file first and keep it until run returns.
 */
#include "editor/core/headless.h"

#include "editor/core/export_commands.h"
#include "editor/core/edited_textures.h"
#include "editor/core/export_list_file.h"
#include "editor/core/dictionary_texture_edit.h"
#include "edits/archive_compaction.h"
#include "editor/core/mod_creation.h"
#include "editor/core/resource_listing.h"
#include "editor/core/texture_kind.h"
#include "editor/core/texture_search.h"
#include "editor/core/undo_history.h"
#include "formats/archive_directory.h"
#include "formats/texture_kind_name.h"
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
#include <map>
#include <optional>

namespace tr {

namespace {

namespace fs = std::filesystem;

// Prints a header line of field names and then one line per row, with cells in the order of fields
// rather than the table's own order.
void printRows(const RecordTable& table, const std::vector<FieldId>& fields)
{
    std::string line;
    for (const FieldId& field : fields) {
        if (!line.empty())
            line += '\t';
        line += field.name;
    }
    std::cout << line << '\n';
    for (int row = 0; row < table.count(); ++row) {
        line.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            // The index decides about the tab, not line.empty() as in the header: a row whose
            // first cell is empty would otherwise lose its first tab and shift its columns left.
            if (i)
                line += '\t';
            line += escapedCell(table.displayText(row, fields[i]));
        }
        std::cout << line << '\n';
    }
}

// The Bits column of a kind beyond the classic three, which the grid leaves
// empty, shows the depth its record stores: what Create Mod puts into a mod
// for it, and so what modsplicer --list shows.
RecordTable withStoredDepths(const fs::path& chosen, const std::string& entryName, RecordTable textures)
{
    const ResourceEntry entry = entryNamed(chosen, entryName);
    if (!isTextureDictionaryName(entry.name))
        return textures;
    // The rows may be sorted differently from the order texturesOf returns, so the two are joined
    // by record offset and not by position.
    std::map<int32_t, int32_t> depthAt; // record offset -> stored depth
    for (const TextureEntry& t : texturesOf(dataFileFor(chosen), entry))
        if (t.problem.empty() && t.depth > 0)
            depthAt[t.fpos] = t.depth;
    for (int row = 0; row < textures.count(); ++row) {
        const auto depth = depthAt.find(textures.integer(row, TextureField::FPos));
        // Only empty Bits cells are filled; a texture that has a value there keeps it. A row whose
        // offset is not in the map stays empty.
        if (textures.isNull(row, TextureField::Bits) && depth != depthAt.end()) {
            // set writes to the current row, so the row has to be selected first.
            textures.setCurrent(row);
            textures.set(TextureField::Bits.index, Value(std::in_place_type<int32_t>, depth->second));
        }
    }
    return textures;
}

// Progress of --make-mod on stderr: one line per this many textures.
constexpr int ProgressLineEvery = 100;

void makeMod(const fs::path& list, const fs::path& target)
{
    RecordTable ex = makeExportTable();
    loadExportList(list, ex);
    // Checked before createMod runs, so an empty list file leaves the target untouched.
    if (ex.isEmpty())
        throw Error("The export list " + list.string() + " holds no items; no mod was written");
    ArchiveComponent compress;
    createMod(compress, exportItemsOf(ex), target, [](int done, int total) {
        // Zero is excluded because 0 % 100 is 0 as well. With 250 textures the lines appear at 100
        // and 200; the closing count is printed on stdout below.
        if (done > 0 && done % ProgressLineEvery == 0)
            std::cerr << "texrigger: " << done << " of " << total << " textures written\n";
    });
    std::cout << ex.count() << (ex.count() == 1 ? " texture" : " textures") << " written to " << target.string()
              << '\n';
}

// The data file whose journal --undo and --history read: a missing one is
// said as such, not as a file without history.
fs::path existingDataFile(const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
    // The error_code overload makes a failed file check return false instead of throwing, so a
    // path that can't be examined ends in the same message as a missing file.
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
    // The journal's edits are held oldest first, hence the walk from the back. The label is
    // escaped so that a tab or line break in it can't break the one line per edit.
    for (auto edit = contents.edits.rbegin(); edit != contents.edits.rend(); ++edit)
        std::cout << historyLine(*edit, escapedCell(edit->label)) << '\n';
    if (contents.problem.empty())
        return ExitOk;
    // The edits printed above remain valid output, yet the exit code reports failure so that a
    // script notices the list may be incomplete.
    std::cerr << "texrigger: the undo journal " << journalPathFor(dataFile).string() << " reads only up to "
              << contents.readableEnd << " bytes: " << contents.problem << '\n';
    return ExitFailure;
}

// Works like makeMod, but the items come from the undo journal instead of a list file. The caller
// holds the read lock, so the journal's offsets and the bytes createMod reads from the data file
// fall under the same lock.
void makeModFromEdits(const fs::path& chosen, const fs::path& target)
{
    const std::vector<ExportItem> items = editedTextureItems(chosen);
    if (items.empty())
        throw Error("The undo journal of " + dataFileFor(chosen).string() + " holds no edit of a texture; no mod was written");
    ArchiveComponent compress;
    createMod(compress, items, target, [](int done, int total) {
        if (done > 0 && done % ProgressLineEvery == 0)
            std::cerr << "texrigger: " << done << " of " << total << " textures written\n";
    });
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
    for (int row = 0; row < directory.count(); ++row)
        entries.push_back(resourceEntryAt(directory, row));
    // Every entry of the directory is passed on, not only the dictionaries. Problems met while
    // indexing are reported on stderr and don't change the exit code, which depends on the matches
    // alone.
    const TextureIndex index = indexTextures(dataFileFor(chosen), entries);
    for (const std::string& problem : index.problems)
        std::cerr << "texrigger: " << problem << '\n';
    const std::vector<FoundTexture> found = findTextures(index, text);
    std::cout << "Dictionary\tTexture\tType\tDimensions\n";
    for (const FoundTexture& f : found)
        std::cout << escapedCell(f.dictionary) << '\t' << escapedCell(f.texture.name) << '\t'
                  << escapedCell(f.texture.type) << '\t' << escapedCell(f.texture.dimensions) << '\n';
    return found.empty() ? ExitFailure : ExitOk;
}

// A reset is for a damaged journal; one that reads whole holds the only way
// back from its edits, so it is kept unless the user insists.
void refuseSoundJournalReset(const std::filesystem::path& dataFile)
{
    // Declared outside the try block because the edit count is needed after it.
    JournalContents contents;
    try {
        contents = readJournal(dataFile);
    } catch (const Error&) {
        return; // unreadable: damaged, and the reset's own checks speak
    }
    // Returning lets the reset go ahead: either the journal stops reading early, or there is no
    // journal file and so nothing to lose. A journal that reads whole is refused even when it
    // holds 0 edits.
    if (!contents.problem.empty() || !std::filesystem::exists(journalPathFor(dataFile)))
        return;
    const size_t edits = contents.edits.size();
    throw Error("The undo journal " + journalPathFor(dataFile).string() + " is sound; a reset would throw away " +
                std::to_string(edits) + (edits == 1 ? " edit" : " edits") +
                " that can be undone. Give --force to reset it anyway. Nothing was changed.");
}

// args is taken by value because takeMaskOption removes entries from it. It must not be empty,
// since args[0] is read at once; runHeadless sees to that.
int run(std::vector<std::string> args, PictureCommands pictures)
{
    const Command* command = commandNamed(args[0]);
    if (!command)
        throw UsageError("Unknown option " + args[0]);
    // The cases below index args directly and rely on this check against the command's own limits.
    // It has to stay ahead of both the callback and the switch.
    requireCount(args);
    // Picture commands are carried out by the caller's callback, so this code needs no picture
    // readers itself. A program that passes no callback gets an error here instead of a call
    // through an empty function.
    if (command->picture) {
        if (!pictures)
            throw Error("The command " + args[0] + " needs the picture readers and writers, which this program has not loaded");
        return pictures(args);
    }
    // Declared outside the switch so that a lock taken in a case lasts until run returns. A
    // texture's offset is looked up first and its bytes are read later; both steps have to fall
    // under one lock, or an edit in between could make the offset stale.
    std::optional<ReadLock> reading;
    switch (command->id) {
    case CommandId::Help:
        std::cout << headlessUsage();
        break;
    case CommandId::List:
        if (args.size() == 2) { // the entries come from the directory, which no edit writes
            RecordTable directory = makeDirectoryTable();
            openResource(args[1], directory);
            printRows(directory, {ResourceField::Pos, ResourceField::Name, ResourceField::FPos,
                                  ResourceField::Size, ResourceField::Ext});
        } else {
            // Taken before texturesListed and withStoredDepths, which each read the dictionary.
            // Under one lock their record offsets agree, and the depths are matched to the rows by
            // those offsets.
            lockForReading(reading, args[1]);
            printRows(withStoredDepths(args[1], args[2], texturesListed(args[1], args[2])),
                      {TextureField::Pos, TextureField::Name, TextureField::Desc, TextureField::Type,
                       TextureField::Dimensions, TextureField::Size, TextureField::SizeBytes, TextureField::FPos,
                       TextureField::ImagePos, TextureField::Bits, TextureField::Levels, TextureField::Format,
                       TextureField::Problem});
        }
        break;
    case CommandId::Find:
        lockForReading(reading, args[1]);
        return printFound(args[1], args[2]);
    case CommandId::SaveTga: {
        lockForReading(reading, args[1]);
        // Comes before the texture is looked up and saved, so a misleading target name is refused
        // with nothing written.
        requireOwnExtension(args[4], "tga", args[0]);
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        SaveTGA(where.dataFile, where.texture, args[4]);
        std::cout << "Saved " << escapedCell(where.texture.name) << " as " << args[4] << '\n';
        break;
    }
    case CommandId::Extract:
        lockForReading(reading, args[1]);
    {
        const ResourceEntry entry = entryNamed(args[1], args[2]);
        extractEntry(dataFileFor(args[1]), entry, args[3]);
        std::cout << "Extracted " << escapedCell(entry.name) << " as " << args[3] << '\n';
        break;
    }
    case CommandId::MakeModFromEdits:
        lockForReading(reading, args[1]);
        makeModFromEdits(args[1], args[2]);
        break;
    case CommandId::Undo:
        std::cout << escapedCell(undoneLine(undoNewestEdit(existingDataFile(args[1])))) << '\n';
        break;
    case CommandId::JournalReset: {
        const bool force = args.size() == 3;
        // A third argument other than --force is a usage error, so a misspelt option can't pass
        // for consent to drop the history.
        if (force && args[2] != "--force")
            throw UsageError("Unknown option " + args[2], command);
        const std::filesystem::path dataFile = existingDataFile(args[1]);
        // Without --force a journal that reads whole stops the command here by throwing;
        // resetJournal is reached only for a damaged or absent one.
        if (!force)
            refuseSoundJournalReset(dataFile);
        std::cout << escapedCell(resetJournal(dataFile).string()) << '\n';
        break;
    }
    case CommandId::History:
        return printHistory(existingDataFile(args[1]));
    case CommandId::RemoveTexture: {
        // The name is resolved through the same edit object that removes the texture, so the index
        // refers to the dictionary as that object has it.
        DictionaryTextureEdit edit(args[1], args[2]);
        std::cout << escapedCell(edit.remove(edit.indexOf(args[3]))) << '\n';
        break;
    }
    case CommandId::RenameTexture: {
        // The option may stand anywhere after the command, so it is taken out before the
        // positional arguments are read. With "--mask M" present there are 7 entries; 5 are left,
        // the command and its four arguments.
        const std::optional<std::string> mask = takeMaskOption(args);
        // The first count check had to leave room for the option. This one demands exactly four
        // arguments, so a stray fifth is refused before the edit object is made.
        requireCount(args, 4, 4);
        DictionaryTextureEdit edit(args[1], args[2]);
        std::cout << escapedCell(edit.rename(edit.indexOf(args[3]), args[4], mask)) << '\n';
        break;
    }
    case CommandId::Compact: {
        const CompactionOutcome outcome = compactArchive(args[1]);
        std::cout << escapedCell(compactionLine(dataFileFor(args[1]), outcome)) << '\n';
        break;
    }
    case CommandId::MakeMod:
        makeMod(args[1], args[2]);
        break;
    default:
        throw UsageError("Unknown option " + args[0]); // a picture command, sent on above
    }
    return ExitOk;
}

} // namespace

// An empty list and an unknown command both give false, so a caller can ask this before anything
// has been validated.
bool isPictureCommand(const std::vector<std::string>& arguments)
{
    const Command* command = arguments.empty() ? nullptr : commandNamed(arguments[0]);
    return command && command->picture;
}

// An entry that is no texture dictionary gives an empty table rather than an error, so --list
// prints just the header line for it.
RecordTable texturesListed(const fs::path& chosen, const std::string& entryName)
{
    RecordTable textures = makeTextureTable();
    const ResourceEntry entry = entryNamed(chosen, entryName);
    if (isTextureDictionaryName(entry.name))
        listTextures(dataFileFor(chosen), entry, textures, DefaultTextureSortField);
    return textures;
}

// The lock lasts as long as the caller's optional holds it. When there is no regular file at the
// data path the optional stays empty and no error is raised here; the command goes on and meets
// the missing file in its own reading.
void lockForReading(std::optional<ReadLock>& lock, const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
    std::error_code error;
    if (fs::is_regular_file(dataFile, error))
        lock.emplace(dataFile);
}

// Removes the option together with its value from args and returns the value, or returns nothing
// and leaves args alone. Only the first --mask is taken; a second one stays behind and is counted
// as ordinary arguments.
std::optional<std::string> takeMaskOption(std::vector<std::string>& args)
{
    // Starts at 1 because args[0] is the command itself.
    for (size_t k = 1; k < args.size(); ++k) {
        if (args[k] != "--mask")
            continue;
        if (k + 1 == args.size())
            throw UsageError("--mask needs a value");
        // Copied before the erase, which destroys the element. Whatever follows --mask is taken as
        // its value, even text that begins with "--".
        std::string mask = args[k + 1];
        args.erase(args.begin() + long(k), args.begin() + long(k) + 2);
        return mask;
    }
    return std::nullopt;
}

void requireCount(const std::vector<std::string>& args, size_t least, size_t most)
{
    // The limits count arguments after the command, while args includes the command, hence the + 1
    // on both sides: least 4 and most 4 accept exactly 5 entries.
    if (args.size() < least + 1 || args.size() > most + 1)
        throw UsageError("Wrong number of arguments for " + args[0], commandNamed(args[0]));
}

// Refuses a target whose extension names a different picture format from the one the command
// writes. extension must be a key of the table below, in lower case and without the dot, since the
// error message looks it up with at().
void requireOwnExtension(const fs::path& target, const std::string& extension, const std::string& command)
{
    // The kinds a picture file's extension commonly says.
    static const std::map<std::string, std::string, std::less<>> kinds = {
        {"tga", "TGA"},  {"png", "PNG"},  {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"bmp", "BMP"},
        {"gif", "GIF"},  {"tif", "TIFF"}, {"tiff", "TIFF"}, {"webp", "WebP"}, {"ico", "ICO"},
        {"dds", "DDS"},  {"pcx", "PCX"},  {"ppm", "PPM"},  {"pgm", "PGM"},  {"psd", "PSD"},
    };
    const std::string given = toLowerAscii(target.extension().string());
    // The text still includes its dot, so a size below 2 means no extension or a bare dot. "shot"
    // and "shot.TGA" pass when tga is written, while "shot.PNG" goes on to the refusal.
    if (given.size() < 2 || given.substr(1) == extension)
        return;
    const auto kind = kinds.find(given.substr(1));
    // An extension outside the table, such as ".txt" or ".bak", makes no claim about a picture
    // format and is accepted.
    if (kind == kinds.end())
        return;
    throw Error("The name " + target.string() + " says a " + kind->second + " picture, but " + command + " writes " +
                kinds.at(extension) + "; name it ." + extension + ". Nothing was written.");
}

void requireCount(const std::vector<std::string>& args)
{
    // An unknown command passes silently here; run has already refused it by the time it calls
    // this.
    if (const Command* command = commandNamed(args[0]))
        requireCount(args, command->least, command->most);
}

std::string headlessUsage()
{
    std::string text = "Usage: texrigger [PATH]\n";
    // The synopsis lines come from the command table, so a command added there shows up by itself.
    // The prose below is written by hand and has to be kept in step with what the commands do.
    for (const Command& command : commands())
        text += "       " + usageOf(command) + "\n";
    return text +
           "\n"
           "Without an option the editor window starts, opening PATH when given.\n"
           "PATH is an archive directory (.dir), a San Andreas archive (a .img holding\n"
           "its own directory) or a loose texture dictionary (.txd);\n"
           "ENTRY and TEXTURE are matched ignoring letter case; either may also be #N,\n"
           "the one at place N (1 first, as --list's Pos). ALPHA_PICTURE with\n"
           "--import gives its grey levels as the alpha of any kind that has alpha\n"
           "(8-bit paletted, DXT3/5, 16-bit 4444 and 1555, 32-bit 8888, ...); a classic\n"
           "32-bit texture keeps its colours and takes an alpha picture alone with\n"
           "--import-alpha.\n"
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
           "starts a new history; the edits it held can no longer be undone. A journal\n"
           "that reads whole is kept unless --force is given.\n"
           "ENTRY - stands for every dictionary of the archive: --export-all writes each\n"
           "to DIR/<dictionary>/, --import-folder reads pictures from such sub-folders.\n"
           "--find lists the textures of every dictionary whose names contain TEXT\n"
           "(letter case ignored): dictionary, texture, type, dimensions; it exits with\n"
           "0 when it found one, 1 when not.\n"
           "Names from the game become safe file names (a line says which); a second\n"
           "name equal ignoring case gets #2, #3, ... --jobs N encodes on N threads\n"
           "(default: all the machine has); the files are the same for any N.\n"
           "--import-folder imports every picture named after a texture (extension and\n"
           "letter case ignored) as one edit, reading and encoding the pictures on\n"
           "--jobs N threads (default: all); the edit is the same for any N.\n"
           "--make-mod-from-edits packs every texture the journal's edits changed into\n"
           "a mod.\n"
           "--import with --size (keep, the default; picture: the picture's own size;\n"
           "WxH), --kind (keep, the default, or a kind name) or --levels (keep, the\n"
           "default: the texture's count as far as the size allows; full: down to 1x1;\n"
           "N) writes the texture anew in that shape, its dictionary rebuilt around it\n"
           "(moved to the archive's end when it outgrows its sectors). Sides are 1 to\n"
           "4096, for DXT multiples of 4. Kinds:\n  " + textureKindNames() + ".\n"
           "--add-texture puts a texture made from PICTURE (at its own size) behind the\n"
           "dictionary's last one: dxt1 for an opaque picture, dxt5 for one with alpha,\n"
           "with every mip level down to 1x1 unless --kind or --levels say otherwise.\n"
           "Names are 1 to 31 characters, unique in their dictionary ignoring letter\n"
           "case. Each of --import (reshaping), --add-texture, --remove-texture and\n"
           "--rename-texture is one edit, printed, and taken back by --undo.\n"
           "--compact writes the archive anew with its entries in directory order and\n"
           "no unused sectors between them, and prints the bytes it gave back; --undo\n"
           "takes that back too.\n";
}

std::optional<int> runHeadless(const std::vector<std::string>& arguments, PictureCommands pictures)
{
    // No arguments, or a single one that doesn't start with "-", means the window should open, and
    // nullopt tells the caller so. Two or more arguments go to run even if the first is a path,
    // and end there as an unknown option.
    if (arguments.empty() || (arguments.size() == 1 && !arguments[0].starts_with("-")))
        return std::nullopt;
    try {
        return run(arguments, pictures);
    } catch (const UsageError& error) {
        // Wrong usage gets a hint for the command concerned, when the error carries one, and an
        // exit code of its own. Other exceptions print only their message and return ExitFailure,
        // the code printFound also returns when nothing matched.
        std::cerr << "texrigger: " << error.what() << '\n' << usageHint(error.command) << '\n';
        return ExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "texrigger: " << error.what() << '\n';
        return ExitFailure;
    }
}

} // namespace tr
