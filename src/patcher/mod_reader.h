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

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

    // Starts expanding, on a thread of its own, the entries of `names` (the
    // run's items, in the order it will ask for them), while the run
    // indexes its targets. expand() then hands over what was expanded (or
    // the error met) when asked for the next of those names, and expands a
    // name no thread has reached yet itself; while the thread is still at
    // the name asked for, the asking thread expands the names after it
    // meanwhile, so that both processors work once the run has its index.
    // The results are the same, only sooner. A name asked for skips the
    // names before it that were not asked for (their items were refused
    // unexpanded). Results not yet asked for hold no more than aheadBytes
    // by the lengths their entries claim (one is taken up whatever its
    // length when none waits); entries longer than AheadEntryBytes, and
    // those of other methods, are left to expand() itself. The thread is
    // stopped and joined when the reader goes.
    void expandAhead(std::vector<std::string> names, int64_t aheadBytes = AheadBytes);
    ~ModReader();
    ModReader(const ModReader&) = delete;
    ModReader& operator=(const ModReader&) = delete;

    static constexpr int64_t AheadBytes = int64_t(64) << 20;
    static constexpr int64_t AheadEntryBytes = int64_t(16) << 20;

private:
    const std::vector<size_t>* entriesNamed(std::string_view name) const;

    ArchiveComponent& compress_;
    // The whole mod, read once: a run expands a thousand entries, and from
    // memory each is a seek in a buffer instead of a seek and a fresh fill
    // of the C library's buffer.
    MemoryStream mod_;
    std::vector<ArchiveComponent::ListedEntry> entries_;
    std::unordered_map<std::string, std::vector<size_t>> byName_; // lower-cased name -> entries

    // What became of one name of the list.
    struct Ahead {
        // Waiting: nobody has taken it up; Claimed: a thread is expanding
        // it; Left: expand() does it when asked.
        enum class State { Waiting, Claimed, Expanded, Failed, Left } state = State::Waiting;
        std::vector<uint8_t> bytes;
        std::exception_ptr error;
    };
    static constexpr size_t NoName = size_t(-1);
    size_t claimNext();                                  // under the lock
    void expandClaimed(size_t i, ArchiveComponent& coder, ByteViewStream& mod);
    void expandInOrder(int32_t key);
    std::vector<std::string> aheadNames_; // lower-cased
    std::vector<int64_t> aheadClaims_;    // the bytes each name's entries claim; -1: not for the threads
    std::vector<Ahead> ahead_;
    size_t asked_ = 0;   // the next name expand() looks for from
    size_t passed_ = 0;  // names before this one were passed over, never to be asked for
    size_t next_ = 0;    // names before this one are taken up or left
    int64_t held_ = 0;   // bytes claimed by names taken up and not yet handed over
    int64_t aheadBytes_ = AheadBytes;
    bool stopAhead_ = false;
    std::mutex aheadMutex_;
    std::condition_variable aheadChanged_;
    std::unique_ptr<ArchiveComponent> helper_; // the asking thread's coder for names after its own
    std::thread aheadThread_;
};

} // namespace tr
