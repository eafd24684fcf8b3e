// Fuzzes the export list file reader ("Load List" and texrigger --make-mod):
// arbitrary bytes as a list file. A line may be refused with a tr::Error
// (a number field that is no whole number); anything else (a crash, a
// sanitizer report) is a finding. What was read must survive the way back:
// written as a list file and read again it gives the same rows, and the
// text fields keep their declared widths.
#include "editor/core/export_item.h"
#include "editor/core/export_list_file.h"
#include "io/error.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string listText(const tr::RecordTable& table)
{
    std::string text;
    for (int row = 0; row < table.count(); ++row) {
        text += tr::exportListLine(tr::exportItemAt(table, row));
        text += tr::ExportListLineEnd;
    }
    return text;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    tr::RecordTable first = tr::makeExportTable();
    try {
        tr::readExportList(input, first, "fuzz.txt");
    } catch (const tr::Error&) {
        // The rows of the lines before the refused one stay and are checked.
    }
    for (int row = 0; row < first.count(); ++row) {
        const tr::ExportItem item = tr::exportItemAt(first, row);
        require(item.pos == row + 1);
        require(item.imgNameDir.size() <= size_t(tr::ExportIMGNameDirWidth));
        require(item.imgName.size() <= size_t(tr::ExportIMGNameWidth));
        require(item.txdName.size() <= size_t(tr::ExportTXDNameWidth));
        require(item.imageName.size() <= size_t(tr::ExportImageNameWidth));
    }

    const std::string written = listText(first);
    tr::RecordTable second = tr::makeExportTable();
    tr::readExportList(written, second, "written.txt"); // our own lines never fail
    require(second.count() == first.count());
    require(listText(second) == written);
    return 0;
}
