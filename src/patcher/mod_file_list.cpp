/*
 * Reads a mod's file list and checksums, refusing either when its count disagrees with its bytes,
 * and works out the order in which a run visits its targets. The records must be read first and
 * kept in file order, because readChecksums pairs checksums with them by position. Sorting happens
 * only in a table filled from them. targetsInRunOrder fills and sorts such a table too, so its
 * order is the run's own.
 */
#include "patcher/mod_file_list.h"

#include "io/error.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/patch_list.h"
#include "patcher/patch_messages.h"

namespace tr {

std::vector<ModFileRecord> checkedFileList(const std::vector<uint8_t>& bytes)
{
    const int32_t announced = announcedRecordCount(bytes);
    const size_t behind = bytes.size() < sizeof(int32_t) ? 0 : bytes.size() - sizeof(int32_t);
    // The remainder is tested besides the quotient because a division alone would hide stray
    // bytes: 341 bytes behind a count of 2 also divide to 2, though two records take 336.
    if (announced < 0 || behind % ModFileRecord::RecordSize != 0 || behind / ModFileRecord::RecordSize != size_t(announced))
        throw Error(FillPlaceholders(PatchMessage::FileListMiscounted,
                                     {std::to_string(announced), std::to_string(behind),
                                      std::to_string(ModFileRecord::RecordSize)}));
    return decodeFileList(bytes);
}

std::vector<ModFileRecord> readCheckedFileList(ModReader& mod) { return checkedFileList(mod.fileListBytes()); }

std::unordered_map<std::string, uint32_t> readChecksums(ModReader& mod, const std::vector<ModFileRecord>& records)
{
    std::unordered_map<std::string, uint32_t> byEntry;
    if (!mod.has(ChecksumsEntry))
        return byEntry;
    // 4 bytes per record and the count: a claim beyond that is refused unexpanded.
    if (mod.intactLength(ChecksumsEntry) > int64_t(4 + 4 * records.size()))
        throw Error(FillPlaceholders(PatchMessage::ChecksumsMiscounted,
                                     {"more", std::to_string(records.size())}));
    const std::vector<uint32_t> checksums = decodeChecksums(mod.expand(ChecksumsEntry));
    if (checksums.size() != records.size())
        throw Error(FillPlaceholders(PatchMessage::ChecksumsMiscounted,
                                     {std::to_string(checksums.size()), std::to_string(records.size())}));
    // Position i links a checksum to its record. When several records name one entry, in whatever
    // letter case, emplace keeps the first checksum and ignores the later ones.
    for (size_t i = 0; i < records.size(); ++i)
        byEntry.emplace(toLowerAscii(records[i].ArcName), checksums[i]);
    return byEntry;
}

void fillPatchList(RecordTable& patchList, const std::vector<ModFileRecord>& records)
{
    for (const ModFileRecord& record : records)
        appendPatchItem(patchList, patchItemFor(record));
    patchList.sort(PatchField::IMGName.name);
}

std::vector<std::string> targetsInRunOrder(const std::vector<ModFileRecord>& records)
{
    RecordTable list = makePatchList();
    fillPatchList(list, records);
    std::vector<std::string> names;
    for (int row = 0; row < list.count(); ++row) {
        const std::string& name = list.text(row, PatchField::IMGName);
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    return names;
}

} // namespace tr
