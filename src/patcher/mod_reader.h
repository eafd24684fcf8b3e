#pragma once
// A texture mod opened for one patch run. The archive is walked once when
// it is opened; the file list and each texture entry are then expanded by
// name from that walk, with the archive component's own rules (names match
// ignoring letter case, every entry of a name in file order, checksums
// checked). A run of N items so reads the entry headers once instead of
// N + 1 times, and expands its items' entries on several threads at once
// through an OrderedExpansion (below), which hands them over in its order.
#include "container/mod_package.h"
#include "container/archive_component.h"
#include "container/stream.h"
#include "io/file.h"

#include "io/ordered_work.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tr {

// The most records a file list may hold: every texture of a game's
// archives and loose dictionaries is some ten thousand, so this is far more
// than any mod names.
constexpr int64_t LargestModRecords = 100000;
// The longest file list taken in: its count and 168 bytes per record. A
// list that claims more is refused before it is expanded.
constexpr int64_t LargestFileList = 4 + 168 * LargestModRecords; // bytes
// The longest texture record an entry may claim: a 4096 x 4096 texture of
// 4 bytes a pixel with every mip level (a third more), its palette, header
// and a size word per level. A claim beyond it is damage, refused before
// anything is expanded.
constexpr int64_t LargestTextureRecord =
    int64_t(4096) * 4096 * 4 * 4 / 3 + 112 + 256 * 4 + 13 * 4 + 12; // bytes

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
    // when there is none), each bounded by the length it claims. Raises the
    // container's errors for damaged data, and tr::Error naming the entry
    // when its claim is more than LargestTextureRecord (the file list and
    // checksums are bounded by their callers).
    std::vector<uint8_t> expand(std::string_view name);

    ModReader(const ModReader&) = delete;
    ModReader& operator=(const ModReader&) = delete;

    // The most bytes, by the lengths their entries claim, that entries
    // expanded ahead of the run may hold while they wait to be taken.
    static constexpr int64_t AheadBytes = int64_t(64) << 20;

private:
    friend class OrderedExpansion;
    const std::vector<size_t>* entriesNamed(std::string_view name) const;
    // Whether every entry of the name is of a method any coder expands
    // alike (a custom one is the reader's own component's business).
    bool expandsAnywhere(std::string_view name) const;
    // expand() through a coder and a view of the mod's bytes of a thread's
    // own; roomForClaim: the bytes' room is taken at once for the length
    // the entries claim (which expand() checked to be a record's at most).
    std::vector<uint8_t> expandWith(ArchiveComponent& coder, Stream& mod, std::string_view name,
                                    bool roomForClaim) const;

    ArchiveComponent& compress_;
    // The whole mod, read once: a run expands a thousand entries, and from
    // memory each is a seek in a buffer instead of a seek and a fresh fill
    // of the C library's buffer.
    MemoryStream mod_;
    std::vector<ArchiveComponent::ListedEntry> entries_;
    std::unordered_map<std::string, std::vector<size_t>> byName_; // lower-cased name -> entries
};

// The entries of a list of names (a run's items, in the order it takes
// them) expanded on several threads and handed over in the list's order,
// each the bytes expand() gives, or its error, and each checked by `check`
// on the thread that expanded it. A failure stops the expansion: next()
// hands over every name before it, then raises it. Entries waiting to be
// taken hold no more than backlogBytes by the lengths they claim (one
// whatever its length when none waits). The entries of a custom method are
// expanded by the reader's own component, on the taking thread, when taken.
class OrderedExpansion {
public:
    // Raises to refuse the bytes of names[index] as if their expansion had
    // failed.
    using Check = std::function<void(size_t index, const std::vector<uint8_t>& bytes)>;

    // threads counts the taking one; 0: as many as the machine runs.
    OrderedExpansion(ModReader& mod, std::vector<std::string> names, Check check = {}, int threads = 0,
                     int64_t backlogBytes = ModReader::AheadBytes);
    ~OrderedExpansion();
    OrderedExpansion(const OrderedExpansion&) = delete;
    OrderedExpansion& operator=(const OrderedExpansion&) = delete;

    // The next name's bytes.
    std::vector<uint8_t> next();

private:
    struct Worker {
        ArchiveComponent coder;
        ByteViewStream mod;
    };
    ModReader& mod_;
    std::vector<std::string> names_;
    Check check_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::vector<uint8_t>> expanded_;
    std::vector<char> anywhere_; // by name: expanded on the pool's threads
    size_t taken_ = 0;
    std::optional<OrderedWork> work_; // last: its threads go first
};

} // namespace tr
