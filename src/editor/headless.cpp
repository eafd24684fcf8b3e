#include "editor/headless.h"

#include "editor/export_commands.h"
#include "editor/edited_textures.h"
#include "editor/export_list_file.h"
#include "editor/folder_import.h"
#include "editor/texture_import.h"
#include "editor/mod_creation.h"
#include "editor/resource_listing.h"
#include "editor/texture_kind.h"
#include "editor/undo_history.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "io/file_lock.h"
#include "io/text.h"
#include "journal/edit_journal.h"
#include "pixels/preview/png_file.h"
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

struct UsageError : Error {
    using Error::Error;
};

// The textures of an entry as the texture grid lists them (none when the
// entry is no texture dictionary).
RecordTable texturesListed(const fs::path& chosen, const std::string& entryName)
{
    RecordTable textures = makeTextureTable();
    const ResourceEntry entry = entryNamed(chosen, entryName);
    if (isTextureDictionaryName(entry.name))
        listTextures(dataFileFor(chosen), entry, textures, DefaultTextureSortField);
    return textures;
}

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
            if (i)
                line += '\t';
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
    if (ex.isEmpty())
        throw Error("The export list " + list.string() + " holds no items; no mod was written");
    ArchiveComponent compress;
    createMod(compress, exportItemsOf(ex), target, [](int done, int total) {
        if (done > 0 && done % ProgressLineEvery == 0)
            std::cerr << "texrigger: " << done << " of " << total << " textures written\n";
    });
}

// The data file whose journal --undo and --history read: a missing one is
// said as such, not as a file without history.
fs::path existingDataFile(const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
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
    for (auto edit = contents.edits.rbegin(); edit != contents.edits.rend(); ++edit)
        std::cout << historyLine(*edit, escapedCell(edit->label)) << '\n';
    if (contents.problem.empty())
        return ExitOk;
    std::cerr << "texrigger: the undo journal " << journalPathFor(dataFile).string() << " reads only up to "
              << contents.readableEnd << " bytes: " << contents.problem << '\n';
    return ExitFailure;
}

// "--format tga|png" at the end of --export-all, taken off the arguments.
PictureFormat exportFormatOf(std::vector<std::string>& args)
{
    if (args.size() < 3 || args[args.size() - 2] != "--format")
        return PictureFormat::Tga;
    const std::string name = toLowerAscii(args.back());
    if (name != "tga" && name != "png")
        throw UsageError("Unknown picture format " + args.back() + " (tga or png)");
    args.resize(args.size() - 2);
    return name == "png" ? PictureFormat::Png : PictureFormat::Tga;
}

fs::path createdFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder))
        throw Error("Cannot create folder " + folder.string());
    return folder;
}

// One dictionary's textures into folder; false when some were left out.
bool exportDictionary(const fs::path& dataFile, const RecordTable& textures, const fs::path& folder,
                      PictureFormat format)
{
    const TextureExportPlan plan = planTextureExport(dataFile, texturesInTableOrder(textures), format);
    exportAllTextures(dataFile, plan.exported, createdFolder(folder), {}, format);
    for (const std::string& note : plan.renamed)
        std::cout << note << '\n';
    for (const LeftOutTexture& left : plan.leftOut)
        std::cerr << "texrigger: not exported: " << left.reason << '\n';
    return plan.leftOut.empty();
}

// --export-all PATH - DIR: every dictionary into a folder named after it,
// as --import-folder PATH - DIR reads them back. Two dictionaries whose
// folder names differ only in letter case get "_2", ... as textures do.
int exportWholeArchive(const fs::path& chosen, const fs::path& folder, PictureFormat format)
{
    const fs::path dataFile = dataFileFor(chosen);
    createdFolder(folder);
    bool complete = true;
    std::set<std::string> taken;
    for (const ResourceEntry& entry : readDirectoryEntries(chosen)) {
        if (!isTextureDictionaryName(entry.name))
            continue;
        std::string name = dictionaryFolderName(entry.name);
        for (int n = 2; taken.count(toLowerAscii(name)); ++n)
            name = dictionaryFolderName(entry.name) + "_" + std::to_string(n);
        taken.insert(toLowerAscii(name));
        RecordTable textures = makeTextureTable();
        listTextures(dataFile, entry, textures, DefaultTextureSortField);
        complete = exportDictionary(dataFile, textures, folder / name, format) && complete;
    }
    return complete ? ExitOk : ExitFailure;
}

// --import-folder: a line per texture on stdout, the pictures that went
// nowhere on stderr.
int importFolder(const fs::path& chosen, const std::string& entry, const fs::path& folder)
{
    const FolderImportPlan plan = entry == "-" ? planArchiveFolderImport(chosen, folder)
                                               : planFolderImport(dataFileFor(chosen), entryNamed(chosen, entry), folder);
    const FolderImportOutcome outcome = runFolderImport(plan);
    bool complete = plan.unmatched.empty();
    for (const FolderImportOutcome::Item& item : outcome.items) {
        const std::string where = escapedCell(item.match->dictionary.name) + '\t' + escapedCell(item.match->texture.name);
        if (item.refusal.empty()) {
            std::cout << where << "\timported\t" << escapedCell(item.match->picture.filename().string()) << '\n';
        } else {
            std::cout << where << "\trefused\t" << escapedCell(item.refusal) << '\n';
            complete = false;
        }
    }
    for (const fs::path& picture : plan.unmatched)
        std::cerr << "texrigger: not imported: " << picture.string() << " names no texture\n";
    if (!outcome.label.empty())
        std::cerr << "texrigger: " << outcome.label << " (one edit; --undo takes it back)\n";
    return complete ? ExitOk : ExitFailure;
}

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

// Commands that read texture bytes hold a reader's lock on the data file
// while they read, so they never show or save a half-written edit. A data
// file that is not there (or no regular file) is left to the command, which
// says so in its own words.
void lockForReading(std::optional<ReadLock>& lock, const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
    std::error_code error;
    if (fs::is_regular_file(dataFile, error))
        lock.emplace(dataFile);
}

void requireCount(const std::vector<std::string>& args, size_t least, size_t most)
{
    if (args.size() < least + 1 || args.size() > most + 1)
        throw UsageError("Wrong number of arguments for " + args[0]);
}

int run(std::vector<std::string> args)
{
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::cout << headlessUsage();
        return ExitOk;
    }
    std::optional<ReadLock> reading;
    if (command == "--list") {
        requireCount(args, 1, 2);
        if (args.size() == 2) { // the entries come from the directory, which no edit writes
            RecordTable directory = makeDirectoryTable();
            openResource(args[1], directory);
            printRows(directory, {ResourceField::Pos, ResourceField::Name, ResourceField::FPos,
                                  ResourceField::Size, ResourceField::Ext});
        } else {
            lockForReading(reading, args[1]);
            printRows(texturesListed(args[1], args[2]),
                      {TextureField::Pos, TextureField::Name, TextureField::Desc, TextureField::Type,
                       TextureField::Dimensions, TextureField::Size, TextureField::SizeBytes, TextureField::FPos,
                       TextureField::ImagePos, TextureField::Bits, TextureField::Levels, TextureField::Format,
                       TextureField::Problem});
        }
    } else if (command == "--save-tga" || command == "--save-png" || command == "--save-alpha") {
        requireCount(args, 4, 4);
        lockForReading(reading, args[1]);
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        if (command == "--save-tga") {
            SaveTGA(where.dataFile, where.texture, args[4]);
        } else if (command == "--save-png") {
            savePng(where.dataFile, where.texture, args[4]);
        } else {
            requireSavableSize(where.texture);
            savePictureByExtension(greyPicture(decodeTga(BuildAlphaImage(where.dataFile, where.texture))),
                                   alphaTargetFor(args[4]), where.dataFile);
        }
    } else if (command == "--extract") {
        requireCount(args, 3, 3);
        lockForReading(reading, args[1]);
        extractEntry(dataFileFor(args[1]), entryNamed(args[1], args[2]), args[3]);
    } else if (command == "--export-all") {
        const PictureFormat format = exportFormatOf(args);
        requireCount(args, 3, 3);
        lockForReading(reading, args[1]);
        if (args[2] == "-")
            return exportWholeArchive(args[1], args[3], format);
        const RecordTable textures = texturesListed(args[1], args[2]);
        if (!exportDictionary(dataFileFor(args[1]), textures, args[3], format))
            return ExitFailure;
    } else if (command == "--import-folder") {
        requireCount(args, 3, 3);
        return importFolder(args[1], args[2], args[3]);
    } else if (command == "--make-mod-from-edits") {
        requireCount(args, 2, 2);
        lockForReading(reading, args[1]);
        makeModFromEdits(args[1], args[2]);
    } else if (command == "--import") {
        requireCount(args, 4, 5);
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        std::optional<fs::path> alpha;
        if (args.size() == 6) {
            // A 32-bit texture keeps its colours when its alpha is imported,
            // so a colour picture given with it would be silently ignored.
            if (where.texture.bits == 32)
                throw UsageError("The texture " + where.texture.name +
                                 " has 32 bits: only its alpha takes a picture; use --import-alpha");
            alpha = fs::path(args[5]);
        }
        runHeadlessImport(where, fs::path(args[4]), alpha);
    } else if (command == "--import-alpha") {
        requireCount(args, 4, 4);
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        if (where.texture.bits == 8)
            throw UsageError("The texture " + where.texture.name +
                             " has 8 bits: its alpha comes with a colour picture; use --import PATH ENTRY TEXTURE "
                             "PICTURE ALPHA_PICTURE");
        runHeadlessImport(where, std::nullopt, fs::path(args[4]));
    } else if (command == "--undo") {
        requireCount(args, 1, 1);
        std::cout << escapedCell(undoneLine(undoNewestEdit(existingDataFile(args[1])))) << '\n';
    } else if (command == "--journal-reset") {
        requireCount(args, 1, 1);
        std::cout << escapedCell(resetJournal(existingDataFile(args[1])).string()) << '\n';
    } else if (command == "--history") {
        requireCount(args, 1, 1);
        return printHistory(existingDataFile(args[1]));
    } else if (command == "--make-mod") {
        requireCount(args, 2, 2);
        makeMod(args[1], args[2]);
    } else {
        throw UsageError("Unknown option " + command);
    }
    return ExitOk;
}

} // namespace

std::string headlessUsage()
{
    return "Usage: texrigger [PATH]\n"
           "       texrigger --list PATH [ENTRY]\n"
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
           "PATH is an archive directory (.dir) or a loose texture dictionary (.txd);\n"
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
           "--import-folder imports every picture named after a texture (extension and\n"
           "letter case ignored) as one edit; --make-mod-from-edits packs every texture\n"
           "the journal's edits changed into a mod.\n";
}

std::optional<int> runHeadless(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || (arguments.size() == 1 && !arguments[0].starts_with("-")))
        return std::nullopt;
    try {
        return run(arguments);
    } catch (const UsageError& error) {
        std::cerr << "texrigger: " << error.what() << "\n\n" << headlessUsage();
        return ExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "texrigger: " << error.what() << '\n';
        return ExitFailure;
    }
}

} // namespace tr
