#pragma once
// A texture mod opened for one patch run. The archive is walked once when
// it is opened; the file list and each texture entry are then expanded by
// name from that walk, with the archive component's own rules (names match
// ignoring letter case, every entry of a name in file order, checksums
// checked). A run of N items so reads the entry headers once instead of
// N + 1 times.
#include "container/mod_package.h"
#include "container/archive_component.h"
#include "container/stream.h"
#include "io/file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tr {

// The longest file list taken in: 4 + 168 bytes per record, so some
// hundred thousand records, far more than any mod holds. A list that
// claims more is refused before it is expanded.
constexpr int64_t LargestFileList = int64_t(64) << 20; // bytes

class ModReader {
public:
    // Opens the mod and walks its entries. Raises the file layer's error
    // when it cannot be opened and the container's when its header is bad.
    ModReader(ArchiveComponent& compress, const std::filesystem::path& mod);

    bool has(std::string_view name) const;

    // The expanded "filelist" entry, at least its 4-byte count. Raises
    // tr::Error with the reason when the mod has none, when it is cut
    // before its count, or when it claims more than LargestFileList bytes.
    std::vector<uint8_t> fileListBytes();

    // The length expanding the entries of that name would give when their
    // data are intact: a stored entry gives its data bytes, a compressed one
    // its uncompressed size, a custom or unknown method nothing. Lets a run
    // refuse an entry too long for its record before expanding it, so a
    // small mod cannot make it allocate gigabytes.
    int64_t intactLength(std::string_view name) const;

    // The expanded bytes of every entry of that name, in file order (empty
    // when there is none). Raises the container's errors for damaged data.
    std::vector<uint8_t> expand(std::string_view name);

private:
    const std::vector<size_t>* entriesNamed(std::string_view name) const;

    ArchiveComponent& compress_;
    // The whole mod, read once: a run expands a thousand entries, and from
    // memory each is a seek in a buffer instead of a seek and a fresh fill
    // of the C library's buffer.
    MemoryStream mod_;
    std::vector<ArchiveComponent::ListedEntry> entries_;
    std::unordered_map<std::string, std::vector<size_t>> byName_; // lower-cased name -> entries
};

} // namespace tr
