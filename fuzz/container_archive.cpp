// Fuzzes the reading side of the mod container: archive walking with its
// header checks and entry expansion (through a real file, as the patcher
// reads it), the mod file list, and the LH5 expander on raw streams.
//
// Input: byte 0 picks the target. Even: the rest is an archive file, from
// which "filelist", "pos1" and "POS2" are extracted and the list decoded.
// Odd: bytes 1..3 give a destination length (little-endian, up to 16 MB)
// and the rest is an LH5 stream. Every failure must be a tr::Error.
#include "container/coder_frame.h"
#include "container/mod_package.h"
#include "container/archive_component.h"
#include "io/error.h"
#include "io/file.h"

#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& archivePath()
{
    static const std::filesystem::path path = fuzzfiles::scratchFolder("tr-fuzz-container-") / "archive.mod";
    return path;
}

void fuzzArchive(const uint8_t* data, size_t size)
{
    tr::writeWholeFile(archivePath(), data, size);
    tr::ArchiveComponent compress;
    for (const char* name : {"filelist", "pos1", "POS2"}) {
        try {
            tr::MemoryStream out;
            compress.ExtractStreamEntry(archivePath(), out, name);
            if (std::string(name) == "filelist")
                tr::decodeFileList(out.bytes());
        } catch (const tr::Error&) {
        }
    }
}

void fuzzLh5(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const int32_t destLength = int32_t(data[0] | data[1] << 8 | data[2] << 16);
    tr::MemoryStream in(std::vector<uint8_t>(data + 3, data + size)), out;
    tr::CoderFrame frame;
    uint32_t checksum = 0;
    try {
        frame.RunCoder(out, in, int32_t(size - 3), destLength, tr::methodLH5, tr::CoderDirection::Expand, false,
                       checksum);
    } catch (const tr::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        fuzzArchive(data + 1, size - 1);
    else
        fuzzLh5(data + 1, size - 1);
    return 0;
}
