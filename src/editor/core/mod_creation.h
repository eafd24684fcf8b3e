#pragma once
// "Create Mod": the export list written as a texture mod package, first the
// "filelist" entry describing every item, then one entry "pos" + number per
// item holding the texture record's bytes as they stand in the item's own
// source file now, then "checksums" (a CRC-32 per item, see
// container/mod_package.h), each added with "LH5" by the archive component.
//
// The package is written to a temporary file beside the chosen name and
// moved over it only once every entry is in and the file is on the disk. A
// failure (a source file missing or too short, a path cut by the list, a
// full disk) removes the temporary file and leaves a mod of the chosen name
// as it was; its message names the item that failed. The chosen name may
// not be one of the items' source files.
#include "container/archive_component.h"
#include "editor/core/export_item.h"
#include "io/file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tr {

// Called with 0 before the first texture and after each texture written,
// with the number written so far and the number of items.
using ModProgress = std::function<void(int done, int total)>;

// The stored bytes of an item: Size bytes at FPos of IMGNameDir. Raises a
// tr::Error naming the file and the offsets when the file does not hold
// them.
std::vector<uint8_t> exportItemBytes(const ExportItem& item);

// The same for a run of items: the file of the last item stays open while
// the next one comes from it too, as lists mostly hold runs of textures of
// one archive. Every file is closed when the reader goes.
class ItemReader {
public:
    ItemReader();
    ~ItemReader();
    std::vector<uint8_t> bytesOf(const ExportItem& item);
    // The item's source, opened for reading (or kept open from the item
    // before), and its length in bytes.
    File& sourceOf(const ExportItem& item);
    int64_t sourceSize() const { return size_; }

private:
    std::optional<File> file_;
    std::string path_;
    int64_t size_ = 0;
};

// The item as an error message begins: "Item 3 (texture road of generic.txd)".
std::string describeExportItem(const ExportItem& item);

// Refuses, with a tr::Error naming the item (its line in a list file) and
// the reason, an item that cannot be packed as it stands: an unset or
// negative FPos, a Size of 0 or less or unset, a source path holding a
// NUL byte, a source that is missing or no regular file (a FIFO would block
// the read for good), bytes beyond the source's end, or bytes at FPos that
// are not a sound texture record of the item's texture name (letter case
// ignored, as the game does) whose length is Size.
void checkExportItem(const ExportItem& item);

// Writes the package for the items, in their order, to target, after
// checking every item (checkExportItem).
void createMod(ArchiveComponent& compress, const std::vector<ExportItem>& items, const std::filesystem::path& target,
               const ModProgress& progress = {});

// The bytes an item's entry holds.
using ModBytes = std::function<std::vector<uint8_t>(const ExportItem&)>;

// The package writer under createMod, without its checks: file list,
// entries of bytesOf(item), checksums, in a temporary file moved over
// target at the end. Tests build mods that lie with it (bytes no game file
// holds), so a patcher meets exactly the archives the editor writes.
// The textures are coded on codingThreads threads (0: as many as the
// machine runs at once), the file the same whatever their number; bytesOf
// is called once per item, in item order, one call at a time.
void writeModArchive(ArchiveComponent& compress, const std::vector<ExportItem>& items,
                     const std::filesystem::path& target, const ModBytes& bytesOf, const ModProgress& progress = {},
                     int codingThreads = 0);

} // namespace tr
