// A texture pack of 200 pictures imported into a 200-texture archive (20
// dictionaries of 10 textures: DXT1 with mip levels as most real textures,
// some DXT5 and 8-bit paletted) by one folder import, against 200 separate
// imports of one picture each. The separate imports run the headless
// --import command in this process (each opens the archive, lists the
// dictionary, encodes and journals its own edit with its own syncs); given
// the texrigger program they also run as 200 processes, as a user's script
// would. Each run starts from the same bytes (undo takes the folder import
// back; the separate runs work on a fresh copy). Aim: the folder import at
// least 3x faster than the separate runs.
//
//   folder_import_bench [TEXRIGGER] [WORK_DIR]
#include "editor/core/folder_import.h"
#include "editor/core/picture_commands.h"
#include "formats/archive_directory.h"
#include "journal/edit_journal.h"
#include "sample_game.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using L = tr::RasterLayout;

constexpr int Dictionaries = 20;
constexpr int PerDictionary = 10;
constexpr int Side = 64;

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string dictionaryName(int d) { return "pack" + std::to_string(d) + ".txd"; }
std::string textureName(int d, int t) { return "tex" + std::to_string(d) + "_" + std::to_string(t); }

void writeGame(const fs::path& dir)
{
    std::vector<tr::sample::ArchiveEntry> entries;
    for (int d = 0; d < Dictionaries; ++d) {
        std::vector<tr::sample::Bytes> records;
        for (int t = 0; t < PerDictionary; ++t) {
            const tr::sample::RecordShape shape = t == 8 ? tr::sample::RecordShape{L::Dxt5, 7}
                                                : t == 9 ? tr::sample::RecordShape{L::Palette8, 1}
                                                         : tr::sample::RecordShape{L::Dxt1, 7};
            records.push_back(tr::sample::kindRecord(textureName(d, t), Side, Side, shape, d * 100 + t));
        }
        entries.push_back({dictionaryName(d), tr::sample::dictionary(records)});
    }
    tr::sample::writeArchive(dir, entries);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string texrigger = argc > 1 ? argv[1] : "";
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "folder_import_bench";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path pack = work / "hd_pack";
    std::vector<std::vector<std::string>> imports;
    for (int d = 0; d < Dictionaries; ++d)
        for (int t = 0; t < PerDictionary; ++t) {
            const fs::path picture = pack / ("pack" + std::to_string(d)) / (textureName(d, t) + ".png");
            fs::create_directories(picture.parent_path());
            const tr::sample::Bytes bgra = tr::sample::picture32(2 * Side, 2 * Side, textureName(d, t), true, t);
            QImage(bgra.data(), 2 * Side, 2 * Side, 2 * Side * 4, QImage::Format_ARGB32).save(QString::fromStdString(picture.string()));
            imports.push_back({dictionaryName(d), textureName(d, t), picture.string()});
        }

    const fs::path folderGame = work / "folder" / "gta3.dir";
    fs::create_directories(folderGame.parent_path());
    writeGame(folderGame);
    double folderTime = 0;
    size_t imported = 0;
    folderTime = seconds([&] {
        const tr::FolderImportPlan plan = tr::planArchiveFolderImport(folderGame, pack);
        imported = tr::runFolderImport(plan).imported;
    });
    const size_t edits = tr::readJournal(tr::dataFileFor(folderGame)).edits.size();

    const fs::path separateGame = work / "separate" / "gta3.dir";
    fs::create_directories(separateGame.parent_path());
    writeGame(separateGame);
    int failed = 0;
    const double separateTime = seconds([&] {
        for (const std::vector<std::string>& i : imports)
            failed += tr::runHeadless({"--import", separateGame.string(), i[0], i[1], i[2]}).value_or(1) != 0;
    });

    std::printf("folder import: %zu pictures in %zu edit(s): %.3f s\n", imported, edits, folderTime);
    std::printf("200 separate --import commands in one process: %.3f s (%d failed)\n", separateTime, failed);
    std::printf("ratio (separate / folder): %.2f\n", separateTime / folderTime);
    if (!texrigger.empty()) {
        const fs::path processGame = work / "process" / "gta3.dir";
        fs::create_directories(processGame.parent_path());
        writeGame(processGame);
        int processFailed = 0;
        const double processTime = seconds([&] {
            for (const std::vector<std::string>& i : imports) {
                const std::string command = "'" + texrigger + "' --import '" + processGame.string() + "' " + i[0] +
                                            " " + i[1] + " '" + i[2] + "' >/dev/null 2>&1";
                processFailed += std::system(command.c_str()) != 0;
            }
        });
        std::printf("200 texrigger --import processes: %.3f s (%d failed)\n", processTime, processFailed);
        std::printf("ratio (processes / folder): %.2f\n", processTime / folderTime);
    }
    fs::remove_all(work);
    return imported == imports.size() && failed == 0 ? 0 : 1;
}
