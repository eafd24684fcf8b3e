#include "editor/headless.h"

#include "editor/export_commands.h"
#include "editor/import_command.h"
#include "editor/resource_listing.h"
#include "io/error.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/tga_file.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace tr {

namespace {

namespace fs = std::filesystem;

struct UsageError : Error {
    using Error::Error;
};

// The directory table after Open, and the data file of the choice.
struct OpenResource {
    RecordTable directory = makeDirectoryTable();
    fs::path dataFile;
};

void open(const fs::path& chosen, OpenResource& resource)
{
    resource.dataFile = openResource(chosen, resource.directory);
}

ResourceEntry entryNamed(const OpenResource& resource, const std::string& name)
{
    const int row = findRowNoCase(resource.directory, "Name", name);
    if (row < 0)
        throw Error("No entry named " + name);
    return resourceEntryAt(resource.directory, row);
}

RecordTable texturesOf(const OpenResource& resource, const ResourceEntry& entry)
{
    RecordTable textures = makeTextureTable();
    if (isTextureDictionaryName(entry.name))
        listTextures(resource.dataFile, entry, textures, DefaultTextureSortField);
    return textures;
}

TextureEntry textureNamed(const RecordTable& textures, const std::string& entry, const std::string& name)
{
    const int row = findRowNoCase(textures, "Name", name);
    if (row < 0)
        throw Error("No texture named " + name + " in " + entry);
    return textureEntryAt(textures, row);
}

void printRows(const RecordTable& table, const std::vector<std::string_view>& fields)
{
    std::vector<int> indexes;
    std::string line;
    for (std::string_view field : fields) {
        indexes.push_back(table.fieldIndex(field));
        line += (line.empty() ? "" : "\t") + std::string(field);
    }
    std::cout << line << '\n';
    for (int row = 0; row < table.count(); ++row) {
        line.clear();
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (i)
                line += '\t';
            line += table.displayText(row, indexes[i]);
        }
        std::cout << line << '\n';
    }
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
    OpenResource resource;
    if (command == "--list") {
        requireCount(args, 1, 2);
        open(args[1], resource);
        if (args.size() == 2) {
            printRows(resource.directory, {"Pos", "Name", "FPos", "Size", "Ext"});
        } else {
            const RecordTable textures = texturesOf(resource, entryNamed(resource, args[2]));
            printRows(textures, {"Pos", "Name", "Desc", "Type", "Dimensions", "Size", "SizeBytes", "FPos",
                                 "ImagePos", "Bits"});
        }
    } else if (command == "--save-tga" || command == "--save-alpha") {
        requireCount(args, 4, 4);
        open(args[1], resource);
        const RecordTable textures = texturesOf(resource, entryNamed(resource, args[2]));
        const TextureEntry texture = textureNamed(textures, args[2], args[3]);
        if (command == "--save-tga")
            SaveTGA(resource.dataFile, texture, args[4]);
        else
            savePictureByExtension(greyPicture(decodeTga(BuildAlphaImage(resource.dataFile, texture))),
                                   alphaTargetFor(args[4]));
    } else if (command == "--extract") {
        requireCount(args, 3, 3);
        open(args[1], resource);
        extractEntry(resource.dataFile, entryNamed(resource, args[2]), args[3]);
    } else if (command == "--export-all") {
        requireCount(args, 3, 3);
        open(args[1], resource);
        const RecordTable textures = texturesOf(resource, entryNamed(resource, args[2]));
        const fs::path folder = args[3];
        std::error_code error;
        fs::create_directories(folder, error);
        if (!fs::is_directory(folder))
            throw Error("Cannot create folder " + folder.string());
        exportAllTextures(resource.dataFile, texturesInTableOrder(textures), folder);
    } else if (command == "--import") {
        requireCount(args, 4, 5);
        std::optional<fs::path> alpha;
        if (args.size() == 6)
            alpha = fs::path(args[5]);
        runHeadlessImport(args[1], args[2], args[3], args[4], alpha);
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
           "\n"
           "Without an option the editor window starts, opening PATH when given.\n"
           "PATH is an archive directory (.dir) or a loose texture dictionary (.txd);\n"
           "ENTRY and TEXTURE are matched ignoring letter case.\n";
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
