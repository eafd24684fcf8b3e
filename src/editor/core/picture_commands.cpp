/*
 * Runs the command-line commands that move pictures out of and into texture archives: saving one
 * texture or its alpha, exporting a dictionary or a whole archive, importing pictures, and adding
 * a texture. runPictureCommand looks the command up, takes its options off the argument list,
 * checks the remaining count and hands over to a helper. Exports work in two steps: plans are
 * turned into one list of PictureJob, then writeJobs writes that list as a single batch. Results
 * go to stdout and items left out or failed to stderr. Such items make the exit code ExitFailure,
 * while errors that end the command are thrown.
 */
#include "editor/core/picture_commands.h"

#include "editor/core/command_table.h"
#include "editor/core/export_commands.h"
#include "editor/core/folder_import.h"
#include "editor/core/picture_batch.h"
#include "editor/core/picture_export.h"
#include "editor/core/reshaped_import.h"
#include "editor/core/resource_listing.h"
#include "editor/core/texture_import.h"
#include "editor/core/texture_kind.h"
#include "formats/archive_directory.h"
#include "formats/safe_name.h"
#include "formats/texture_lookup.h"
#include "io/ordered_work.h"
#include "io/text.h"
#include "pixels/preview/png_file.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/tga_file.h"

#include <filesystem>
#include <iostream>
#include <optional>

namespace tr {

namespace {

namespace fs = std::filesystem;

std::string texturesWritten(size_t count) { return std::to_string(count) + (count == 1 ? " texture" : " textures"); }

// The line an import ends with: what went where, and the way back.
void sayImported(const TextureLocation& where, const std::string& what)
{
    std::cout << "Imported " << what << " into " << escapedCell(where.texture.name) << " of "
              << escapedCell(where.dictionary.name) << " (one edit; --undo takes it back)\n";
}

// "--format tga|png" and "--jobs N" at the end of --export-all, in either
// order, taken off the arguments.
struct ExportOptions {
    // Stays TGA unless --format is given.
    PictureFormat format = PictureFormat::Tga;
    unsigned threads = 0; // all the machine has
};

// Reads pairs from the end of args, so the positional arguments in front are untouched and the
// caller can check their count afterwards. When an option is repeated, the leftmost one is read
// last and wins: "--format png --format tga" sets tga first, then png.
ExportOptions exportOptionsOf(std::vector<std::string>& args)
{
    ExportOptions options;
    // Three entries are the least that can hold the command itself plus one option and its value,
    // so args[0] is not mistaken for an option.
    while (args.size() >= 3 && (args[args.size() - 2] == "--format" || args[args.size() - 2] == "--jobs")) {
        const std::string value = args.back();
        if (args[args.size() - 2] == "--format") {
            // Compared in lower case, so "PNG" is accepted too; the error message quotes the value
            // as it was typed.
            const std::string name = toLowerAscii(value);
            if (name != "tga" && name != "png")
                throw UsageError("Unknown picture format " + value + " (tga or png)", commandNamed("--export-all"));
            options.format = name == "png" ? PictureFormat::Png : PictureFormat::Tga;
        } else {
            // Four digits at most keep std::stoi within int, and the digit test keeps out signs,
            // spaces and empty text, on which it could throw or accept too much. "12x" and "-1"
            // fail here; "0" and "0000" pass here and are refused by the test for less than 1.
            const bool digits = !value.empty() && value.size() <= 4 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(value) < 1)
                throw UsageError("--jobs takes a number of threads from 1 to 9999, not " + value, commandNamed("--export-all"));
            options.threads = unsigned(std::stoi(value));
        }
        args.resize(args.size() - 2);
    }
    return options;
}

// Dictionaries whose plans may wait for their turn to be said.
constexpr size_t PlansAhead = 64;

// Returns the folder it was given, so the call can stand inside an expression. Missing parents are
// created as well, and a folder that already exists is accepted.
fs::path createdFolder(const fs::path& folder)
{
    // The error code keeps create_directories from throwing; its value is not looked at, because
    // the is_directory test below decides. A plain file standing under that name therefore ends in
    // the Error.
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder))
        throw Error("Cannot create folder " + folder.string());
    return folder;
}

// Says what a dictionary's plan leaves out and renames, and adds its files
// in folder to jobs; false when some were left out.
bool takePlan(const TextureExportPlan& plan, const fs::path& folder, std::vector<PictureJob>& jobs)
{
    // plan.exported and plan.files run in parallel: files[i] is the file name for exported[i].
    for (size_t i = 0; i < plan.exported.size(); ++i)
        jobs.push_back({plan.exported[i], pathInside(folder, plan.files[i])});
    // A rename is a remark on stdout and does not count as a failure; a texture left out goes to
    // stderr and makes the result false.
    for (const std::string& note : plan.renamed)
        std::cout << note << '\n';
    for (const LeftOutTexture& left : plan.leftOut)
        std::cerr << "texrigger: not exported: " << left.reason << '\n';
    return plan.leftOut.empty();
}

// Plans one dictionary's export into folder (see takePlan).
bool planDictionary(const fs::path& dataFile, const RecordTable& textures, const fs::path& folder,
                    PictureFormat format, std::vector<PictureJob>& jobs)
{
    return takePlan(planTextureExport(dataFile, texturesInTableOrder(textures), format), folder, jobs);
}

// Writes the planned files, naming on stderr each one that failed and
// counting into written those that were; false when some failed.
bool writeJobs(const fs::path& dataFile, const std::vector<PictureJob>& jobs, const ExportOptions& options,
               size_t& written)
{
    size_t failed = 0;
    // One ExportTargets serves the whole list, so two jobs of different dictionaries that lead to
    // the same file are caught as well as two of the same one.
    ExportTargets targets(dataFile);
    // The empty progress means nothing stops the batch early. Passing a failure callback is what
    // lets it go on after a bad picture, where it would otherwise throw. The callback runs on this
    // thread, so the counter needs no lock.
    written += writePictureBatch(dataFile, jobs, options.format, targets, options.threads, {},
                                 [&](const PictureJob&, const std::string& reason) {
                                     std::cerr << "texrigger: not exported: " << reason << '\n';
                                     ++failed;
                                 });
    return failed == 0;
}

// --export-all PATH - DIR: every dictionary into a folder named after it,
// as --import-folder PATH - DIR reads them back (dictionaryFolderNames).
// A damaged dictionary is named and the others are exported all the same.
int exportWholeArchive(const fs::path& chosen, const fs::path& folder, const ExportOptions& options)
{
    const fs::path dataFile = dataFileFor(chosen);
    createdFolder(folder);
    std::vector<ResourceEntry> dictionaries;
    for (const ResourceEntry& entry : readDirectoryEntries(chosen))
        if (isTextureDictionaryName(entry.name))
            dictionaries.push_back(entry);
    // names[i] is the folder for dictionaries[i]; the worker and the loop below both rely on the
    // two lists keeping the same order.
    const std::vector<std::string> names = dictionaryFolderNames(dictionaries);
    // Reading the dictionaries is a tenth of a TGA export of a whole
    // archive: they are read on the workers too, and said in order here.
    struct Planned {
        TextureExportPlan plan;
        fs::path folder;
    };
    // The workers run this lambda out of step with the loop below, so it writes nothing to the
    // console and touches no shared list. What it captures by reference is declared earlier and so
    // outlives it.
    OrderedOutcomes<Planned> planning(dictionaries.size(), batchThreads(options.threads), PlansAhead,
                                  [&](size_t i, size_t) {
                                      // Each call fills a table of its own, so no two workers
                                      // share one.
                                      RecordTable textures = makeTextureTable();
                                      listTextures(dataFile, dictionaries[i], textures, DefaultTextureSortField);
                                      Planned planned;
                                      // The folder is made after the listing, so a dictionary
                                      // whose listing throws leaves no empty folder behind.
                                      planned.folder = createdFolder(pathInside(folder, names[i]));
                                      planned.plan = planTextureExport(dataFile, texturesInTableOrder(textures),
                                                                       options.format);
                                      return planned;
                                  });
    bool complete = true;
    std::vector<PictureJob> jobs;
    size_t listed = 0;
    for (size_t i = 0; i < dictionaries.size(); ++i) {
        const ResourceEntry& entry = dictionaries[i];
        // The names differ for one of two reasons. If safeFileComponent would change the plain
        // folder name, the name itself was unusable; otherwise it was usable but already taken by
        // an earlier dictionary.
        if (names[i] != dictionaryFolderName(entry.name))
            std::cout << "Dictionary " << escapedCell(entry.name)
                      << (safeFileComponent(dictionaryFolderName(entry.name)) != dictionaryFolderName(entry.name)
                              ? " cannot be a folder name as it is and was written to "
                              : " has the folder name of a dictionary before it and was written to ")
                      << escapedCell(names[i]) << '\n';
        // next() is called exactly once per round, which keeps the plan taken in step with
        // dictionaries[i]. An Error costs this dictionary its textures and the loop carries on
        // with the following one.
        try {
            const Planned planned = planning.next();
            // takePlan stands on the left of && so that it runs even when complete is already
            // false; the other way round, the jobs of later dictionaries would be dropped after
            // the first one left out. The same holds for writeJobs below.
            complete = takePlan(planned.plan, planned.folder, jobs) && complete;
            // Counts dictionaries whose plan was obtained, even if some of their textures were
            // left out; the closing line reports this number.
            ++listed;
        } catch (const Error& error) {
            std::cerr << "texrigger: not exported: dictionary " << escapedCell(entry.name) << ": " << error.what() << '\n';
            complete = false;
        }
    }
    size_t written = 0;
    complete = writeJobs(dataFile, jobs, options, written) && complete;
    std::cout << texturesWritten(written) << " of " << listed << (listed == 1 ? " dictionary" : " dictionaries")
              << " written to " << folder.string() << '\n';
    return complete ? ExitOk : ExitFailure;
}

// "--jobs N" of --import-folder, wherever it stands, taken off the
// arguments (as --export-all reads it); 0, all the machine has, without it.
unsigned takeJobsOption(std::vector<std::string>& args)
{
    // Starts at 1 because args[0] is the command. The first --jobs found is taken and the function
    // returns, so a second one stays among the arguments.
    for (size_t k = 1; k < args.size(); ++k) {
        if (args[k] != "--jobs")
            continue;
        // A --jobs at the very end gives an empty value, which the digit test refuses; the erase
        // below can therefore count on two entries being there.
        const std::string value = k + 1 < args.size() ? args[k + 1] : std::string();
        const bool digits = !value.empty() && value.size() <= 4 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(value) < 1)
            throw UsageError("--jobs takes a number of threads from 1 to 9999, not " + value, commandNamed(args[0]));
        args.erase(args.begin() + long(k), args.begin() + long(k) + 2);
        return unsigned(std::stoi(value));
    }
    return 0;
}

void printLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        std::cout << line << '\n';
}

// --import-folder: a line per texture on stdout (its quality figure after
// the picture's name), the pictures that went nowhere on stderr.
int importFolder(const fs::path& chosen, const std::string& entry, const fs::path& folder, const ImportShape& shape,
                 unsigned threads)
{
    // An entry of "-" plans for the whole archive, with pictures looked up across its
    // dictionaries; otherwise the plan covers the one named entry.
    const FolderImportPlan plan =
        entry == "-" ? planArchiveFolderImport(chosen, folder, threads)
                     : planFolderImport(dataFileFor(chosen), entryNamed(chosen, entry), folder, threads);
    // Both routes give the same kind of outcome, so the report below does not depend on which one
    // ran. The plain route is taken when no size, kind or level change was asked for.
    const FolderImportOutcome outcome = shape.keepsEverything() ? runFolderImport(plan, {}, threads)
                                                                : runShapedFolderImport(chosen, plan, shape, threads);
    // Pictures that matched no texture or were no regular file make the exit code a failure even
    // when each matched picture was imported.
    bool complete = plan.unmatched.empty() && plan.skipped.empty();
    for (const FolderImportOutcome::Item& item : outcome.items) {
        const std::string where = escapedCell(item.match->dictionary.name) + '\t' + escapedCell(item.match->texture.name);
        if (item.refusal.empty()) {
            std::cout << where << "\timported\t" << escapedCell(item.match->picture.filename().string()) << '\t'
                      << psnrText(item.psnr) << '\n';
        } else {
            std::cout << where << "\trefused\t" << escapedCell(item.refusal) << '\n';
            complete = false;
        }
    }
    for (const fs::path& picture : plan.unmatched)
        std::cerr << "texrigger: not imported: " << picture.string() << " names no texture\n";
    for (const fs::path& picture : plan.skipped)
        std::cerr << "texrigger: not imported: " << picture.string() << " is no regular file\n";
    // Goes to stderr, so stdout holds just the tab-separated lines, one per item.
    if (!outcome.label.empty())
        std::cerr << "texrigger: " << outcome.label << " (one edit; --undo takes it back)\n";
    return complete ? ExitOk : ExitFailure;
}

// --save-png and --save-alpha: one texture's picture, or its alpha, as a file.
void saveCommand(const Command& command, const std::vector<std::string>& args)
{
    // Checked before the lock and the lookup, so a wrong file extension is refused without the
    // archive being read.
    if (command.id == CommandId::SavePng)
        requireOwnExtension(args[4], "png", args[0]);
    // Declared at function level so that what lockForReading puts in it lasts through both the
    // lookup and the reading of the texture's pixels.
    std::optional<ReadLock> reading;
    lockForReading(reading, args[1]);
    const TextureLocation where = locateTexture(args[1], args[2], args[3]);
    if (command.id == CommandId::SavePng) {
        savePng(where.dataFile, where.texture, args[4]);
        std::cout << "Saved " << escapedCell(where.texture.name) << " as " << args[4] << '\n';
    } else {
        requireSavableSize(where.texture);
        const fs::path target = alphaTargetFor(args[4]);
        // The alpha is built as TGA bytes, decoded again and turned into a grey picture, so that
        // it can be saved in whichever format the target's extension names.
        savePictureByExtension(greyPicture(decodeTga(BuildAlphaImage(where.dataFile, where.texture))), target,
                               where.dataFile);
        std::cout << "Saved the alpha of " << escapedCell(where.texture.name) << " as " << target.string() << '\n';
    }
}

// --import PATH ENTRY TEXTURE PICTURE [ALPHA_PICTURE] [--size/--kind/--levels].
int importCommand(std::vector<std::string>& args)
{
    const ImportShape shape = takeImportShape(args);
    // Counted after the shape options are gone. The count leaves out the command itself, so five
    // arguments mean args.size() == 6, which is how the optional alpha picture is recognised
    // below.
    requireCount(args, 4, 5);
    // With a shape option the pictures are loaded here and importReshaped is given the path, entry
    // and texture names as typed; a null alpha pointer stands for no alpha picture.
    if (!shape.keepsEverything()) {
        const RgbaImage colour = loadRgbaPicture(args[4]);
        const std::optional<RgbaImage> alpha =
            args.size() == 6 ? std::optional<RgbaImage>(loadRgbaPicture(args[5])) : std::nullopt;
        std::string quality;
        const std::string label =
            importReshaped(args[1], args[2], args[3], colour, alpha ? &*alpha : nullptr, shape, &quality);
        std::cout << escapedCell(quality) << '\n' << escapedCell(label) << '\n';
        return ExitOk;
    }
    const TextureLocation where = locateTexture(args[1], args[2], args[3]);
    std::optional<fs::path> alpha;
    if (args.size() == 6) {
        // A 32-bit texture keeps its colours when its alpha is imported,
        // so a colour picture given with it would be silently ignored.
        if (where.texture.bits == 32)
            throw Error("The texture " + where.texture.name +
                        " has 32 bits: only its alpha takes a picture; use --import-alpha");
        alpha = fs::path(args[5]);
    }
    printLines(runHeadlessImport(where, fs::path(args[4]), alpha));
    sayImported(where, fs::path(args[4]).filename().string() +
                           (alpha ? " with the alpha of " + alpha->filename().string() : std::string()));
    return ExitOk;
}

} // namespace

// Takes args by mutable reference because the option readers remove what they have read; positions
// such as args[4] are meant to be used after that and after the count check.
int runPictureCommand(std::vector<std::string>& args)
{
    const Command* command = commandNamed(args[0]);
    if (!command || !command->picture)
        throw UsageError("Unknown option " + args[0]);
    requireCount(args);
    // Declared outside the switch so that, for --export-all, it lasts from before the listing
    // until the last picture is written.
    std::optional<ReadLock> reading;
    switch (command->id) {
    case CommandId::SavePng:
    case CommandId::SaveAlpha:
        saveCommand(*command, args);
        break;
    case CommandId::ExportAll: {
        // Options come off before the count, since "--jobs 4" would otherwise add two to it; the
        // three left are the path, the entry or "-", and the folder.
        const ExportOptions options = exportOptionsOf(args);
        requireCount(args, 3, 3);
        lockForReading(reading, args[1]);
        if (args[2] == "-")
            return exportWholeArchive(args[1], args[3], options);
        const RecordTable textures = texturesListed(args[1], args[2]);
        const fs::path dataFile = dataFileFor(args[1]);
        std::vector<PictureJob> jobs;
        const bool planned = planDictionary(dataFile, textures, createdFolder(args[3]), options.format, jobs);
        size_t written = 0;
        // writeJobs comes first so that the planned pictures are written even when the plan had
        // left some textures out; either shortfall makes the command fail.
        const bool complete = writeJobs(dataFile, jobs, options, written) && planned;
        std::cout << texturesWritten(written) << " written to " << args[3] << '\n';
        if (!complete)
            return ExitFailure;
        break;
    }
    case CommandId::ImportFolder: {
        // Both option readers run before the count check, which then sees the path, the entry or
        // "-", and the folder.
        const unsigned threads = takeJobsOption(args);
        const ImportShape shape = takeImportShape(args);
        requireCount(args, 3, 3);
        return importFolder(args[1], args[2], args[3], shape, threads);
    }
    case CommandId::Import:
        return importCommand(args);
    case CommandId::AddTexture: {
        AddOptions options;
        const ImportShape shape = takeImportShape(args);
        if (shape.size != ImportShape::Size::Keep)
            throw UsageError("--add-texture makes the texture at its picture's size; --size is for --import", command);
        options.kind = shape.kind;
        // The level count and the mask are set when given; otherwise the defaults of AddOptions
        // stand.
        if (shape.levels == ImportShape::Levels::Given)
            options.levels = shape.levelCount;
        if (const auto mask = takeMaskOption(args))
            options.mask = *mask;
        requireCount(args, 4, 4);
        std::cout << escapedCell(addTextureFromPicture(args[1], args[2], args[3], loadRgbaPicture(args[4]), options))
                  << '\n';
        break;
    }
    case CommandId::ImportAlpha: {
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        // Refused before the picture is used. --import has the opposite rule: it refuses an alpha
        // picture for a 32-bit texture and points here.
        if (where.texture.bits == 8)
            throw Error("The texture " + where.texture.name +
                        " has 8 bits: its alpha comes with a colour picture; use --import PATH ENTRY TEXTURE "
                        "PICTURE ALPHA_PICTURE");
        // No colour picture is passed, so the picture named is used for the alpha alone.
        printLines(runHeadlessImport(where, std::nullopt, fs::path(args[4])));
        sayImported(where, "the alpha of " + fs::path(args[4]).filename().string());
        break;
    }
    // Reached by a command marked as a picture command in the table that has no case above.
    default:
        throw UsageError("Unknown option " + args[0]);
    }
    return ExitOk;
}

// Supplies runPictureCommand to the two-argument overload, which is a different function, so this
// is not recursion.
std::optional<int> runHeadless(const std::vector<std::string>& arguments)
{
    return runHeadless(arguments, runPictureCommand);
}

} // namespace tr
