#include "editor/headless.h"

#include "editor/export_commands.h"
#include "editor/export_list_file.h"
#include "editor/import_command.h"
#include "editor/mod_creation.h"
#include "editor/resource_listing.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "pixels/preview_image.h"
#include "pixels/tga_writer.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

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
    for (const FieldId& field : fields)
        line += (line.empty() ? "" : "\t") + std::string(field.name);
    std::cout << line << '\n';
    for (int row = 0; row < table.count(); ++row) {
        line.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                line += '\t';
            line += table.displayText(row, fields[i]);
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
    TCompress compress;
    createMod(compress, exportItemsOf(ex), target, [](int done, int total) {
        if (done > 0 && done % ProgressLineEvery == 0)
            std::cerr << "texrigger: " << done << " of " << total << " textures written\n";
    });
}

void requireCount(const std::vector<std::string>& args, size_t least, size_t most)
{
    if (args.size() < least + 1 || args.size() > most + 1)
        throw UsageError("Wrong number of arguments for " + args[0]);
}

int run(const std::vector<std::string>& args)
{
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::cout << headlessUsage();
        return ExitOk;
    }
    if (command == "--list") {
        requireCount(args, 1, 2);
        if (args.size() == 2) {
            RecordTable directory = makeDirectoryTable();
            openResource(args[1], directory);
            printRows(directory, {ResourceField::Pos, ResourceField::Name, ResourceField::FPos,
                                  ResourceField::Size, ResourceField::Ext});
        } else {
            printRows(texturesListed(args[1], args[2]),
                      {TextureField::Pos, TextureField::Name, TextureField::Desc, TextureField::Type,
                       TextureField::Dimensions, TextureField::Size, TextureField::SizeBytes, TextureField::FPos,
                       TextureField::ImagePos, TextureField::Bits});
        }
    } else if (command == "--save-tga" || command == "--save-alpha") {
        requireCount(args, 4, 4);
        const TextureLocation where = locateTexture(args[1], args[2], args[3]);
        if (command == "--save-tga")
            SaveTGA(where.dataFile, where.texture, args[4]);
        else
            savePictureByExtension(greyPicture(decodeTga(BuildAlphaImage(where.dataFile, where.texture))),
                                   alphaTargetFor(args[4]));
    } else if (command == "--extract") {
        requireCount(args, 3, 3);
        extractEntry(dataFileFor(args[1]), entryNamed(args[1], args[2]), args[3]);
    } else if (command == "--export-all") {
        requireCount(args, 3, 3);
        const RecordTable textures = texturesListed(args[1], args[2]);
        const fs::path folder = args[3];
        std::error_code error;
        fs::create_directories(folder, error);
        if (!fs::is_directory(folder))
            throw Error("Cannot create folder " + folder.string());
        exportAllTextures(dataFileFor(args[1]), texturesInTableOrder(textures), folder);
    } else if (command == "--import") {
        requireCount(args, 4, 5);
        std::optional<fs::path> alpha;
        if (args.size() == 6)
            alpha = fs::path(args[5]);
        runHeadlessImport(locateTexture(args[1], args[2], args[3]), args[4], alpha);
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
           "       texrigger --save-alpha PATH ENTRY TEXTURE OUT\n"
           "       texrigger --extract PATH ENTRY OUT\n"
           "       texrigger --export-all PATH ENTRY DIR\n"
           "       texrigger --import PATH ENTRY TEXTURE PICTURE [ALPHA_PICTURE]\n"
           "       texrigger --make-mod LIST.txt OUT.GTA3_Mod\n"
           "\n"
           "Without an option the editor window starts, opening PATH when given.\n"
           "PATH is an archive directory (.dir) or a loose texture dictionary (.txd);\n"
           "ENTRY and TEXTURE are matched ignoring letter case. LIST.txt is an export\n"
           "list file as the editor's \"Save List\" writes it.\n";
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
