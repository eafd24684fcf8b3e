// Fuzzes the patch run on a game folder and a mod made of the input: the
// file list (any count, any names, unsafe ones included), target location,
// the index of an archive or loose dictionary, the checks and the in-place
// writes. A run may refuse anything with a log line or a tr::Error; any
// other failure is a finding, and so is a target that changed its length.
//
// Input: u16 dirLength, u16 listLength, two u16 pairs [begin, end) and then
// the directory bytes, the file list bytes and the data bytes. The data go
// to models/gta3.img and txd/loose.txd, the directory to models/gta3.dir;
// the mod holds the file list and, stored, "pos1" and "pos2" cut from the
// data by the two pairs (so their lengths can match a record's).
#include "scratch_folder.h"
#include "container/coder_frame.h"
#include "container/stream.h"
#include "container/archive_component.h"
#include "io/error.h"
#include "io/file.h"
#include "patcher/patch_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class NoLog : public tr::PatchReporter {
    void logLine(const std::string&) override {}
    void appendToLastLine(const std::string&) override {}
    void setProgressRange(int) override {}
    void setProgressPosition(int) override {}
};

const fs::path& game()
{
    static const fs::path dir = [] {
        const fs::path d = fuzzfiles::scratchFolder("tr-fuzz-patcher-") / "game";
        fs::create_directories(d / "models");
        fs::create_directories(d / "txd");
        return d;
    }();
    return dir;
}

unsigned u16(const uint8_t* p) { return unsigned(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t Head = 12;
    if (size < Head)
        return 0;
    const size_t dirLength = std::min<size_t>(u16(data), size - Head);
    const size_t listLength = std::min<size_t>(u16(data + 2), size - Head - dirLength);
    const uint8_t* dir = data + Head;
    const uint8_t* list = dir + dirLength;
    const uint8_t* img = list + listLength;
    const size_t imgLength = size - Head - dirLength - listLength;

    tr::writeWholeFile(game() / "models" / "gta3.dir", dir, dirLength);
    tr::writeWholeFile(game() / "models" / "gta3.img", img, imgLength);
    tr::writeWholeFile(game() / "txd" / "loose.txd", img, imgLength);
    const fs::path mod = game() / "fuzz.GTA3_Mod";
    fs::remove(mod);
    tr::ArchiveComponent compress;
    tr::MemoryStream fileList(std::vector<uint8_t>(list, list + listLength));
    compress.AppendStreamEntry(mod, fileList, "filelist", tr::methodNON);
    for (int k = 0; k < 2; ++k) {
        const size_t begin = std::min<size_t>(u16(data + 4 + 4 * k), imgLength);
        const size_t end = std::clamp<size_t>(u16(data + 6 + 4 * k), begin, imgLength);
        tr::MemoryStream bytes(std::vector<uint8_t>(img + begin, img + end));
        compress.AppendStreamEntry(mod, bytes, "pos" + std::to_string(k + 1), tr::methodNON);
    }

    try {
        tr::Patcher patcher;
        NoLog log;
        patcher.applyMod(mod, game(), log);
    } catch (const tr::Error&) {
    }
    if (fs::file_size(game() / "models" / "gta3.img") != imgLength ||
        fs::file_size(game() / "txd" / "loose.txd") != imgLength ||
        fs::file_size(game() / "models" / "gta3.dir") != dirLength)
        std::abort(); // a target changed its length
    return 0;
}
