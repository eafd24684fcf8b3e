// A patch run is linear in the number of records it applies: a mod whose
// file list names one texture N times (as a texture pack made by appending
// the same export list over and over does) is applied for N from 12,500 to
// 100,000, doubling. Each run's time is printed with its time per record;
// linear means the per-record figure stays flat as N doubles (aim: the
// 100,000-record run within 5 s). Every run is journaled as always; the
// journal is removed before each, untimed, as a fresh game folder has none.
// The mods are made by Create Mod, as the editor makes them.
//
//   repeated_texture_bench [WORK_DIR]   (default: a folder under the system temp dir)
#include "container/archive_component.h"
#include "editor/core/export_item.h"
#include "editor/core/mod_creation.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "journal/edit_journal.h"
#include "patcher/patch_run.h"
#include "quiet_run.h"
#include "sample_game.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const fs::path work = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() / ("tr-repeated-texture-bench-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "models");
    const fs::path dirFile = work / "models" / "gta3.dir";
    tr::sample::writeArchive(
        dirFile, {{"hud.txd", tr::sample::dictionary({tr::sample::colour16Record(
                                  "radar", "", 32, 32, tr::sample::picture16(32, 32, "R", 5))})}});
    const tr::TextureLocation where = tr::locateTexture(dirFile, "hud.txd", "radar");
    const fs::path journal = tr::journalPathFor(where.dataFile);

    // Wall time is the figure; processor time beside it shows what a busy
    // machine added.
    std::printf("%8s  %10s  %8s  %15s\n", "records", "apply (s)", "cpu (s)", "per record (us)");
    double last = 0;
    for (int records = 12500; records <= 100000; records *= 2) {
        std::vector<tr::ExportItem> items;
        items.reserve(size_t(records));
        for (int k = 1; k <= records; ++k) {
            items.push_back(tr::exportItemFor(where.dataFile, where.dictionary, where.texture));
            items.back().pos = k;
        }
        const fs::path mod = work / ("radar-" + std::to_string(records) + ".GTA3_Mod");
        tr::ArchiveComponent compress;
        tr::createMod(compress, items, mod);

        fs::remove(journal);
        tr::Patcher patcher;
        bench::CountingReporter log;
        const double cpuStart = bench::processorSeconds();
        const auto start = std::chrono::steady_clock::now();
        patcher.applyMod(mod, work, log);
        last = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = bench::processorSeconds() - cpuStart;
        if (log.written != records) {
            std::printf("the run wrote %d of %d records\n", log.written, records);
            return 1;
        }
        std::printf("%8d  %10.2f  %8.2f  %15.1f\n", records, last, cpu, last * 1e6 / records);
        fs::remove(mod);
    }
    std::printf("100000 records within 5 s: %s\n", last < 5 ? "yes" : "no");
    fs::remove_all(work);
    return 0;
}
