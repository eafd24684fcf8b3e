#pragma once
// The patch list: the mod's file list as a table, one PatchItem per record,
// sorted on IMGName so that the items of one target follow each other.
#include "container/mod_package.h"
#include "table/record_table.h"

#include <cstdint>
#include <string>

namespace tr {

struct PatchItem {
    std::string imgName;   // file name of the target: a ".dir" or a loose ".txd"
    std::string txdName;   // dictionary holding the texture
    std::string imageName; // texture name
    std::string arcName;   // mod entry holding the texture's bytes
    int32_t bits = 0;      // carried, not used

    bool operator==(const PatchItem&) const = default;
};

namespace PatchField {
inline constexpr FieldId IMGName{0, "IMGName"};
inline constexpr FieldId TXDName{1, "TXDName"};
inline constexpr FieldId ImageName{2, "ImageName"};
inline constexpr FieldId ArcName{3, "ArcName"};
inline constexpr FieldId Bits{4, "Bits"};
} // namespace PatchField

// Room reserved when the table is made; a size hint, not a limit.
constexpr size_t PatchListReserve = 1500;
// Width of each name field, in characters: a file list name holds 40.
constexpr int PatchNameWidth = ModFileRecord::MaxNameLength;

RecordTable makePatchList();
PatchItem patchItemFor(const ModFileRecord& record);
void appendPatchItem(RecordTable& list, const PatchItem& item);
PatchItem patchItemAt(const RecordTable& list, int row);

} // namespace tr
