#pragma once
// The patch run: everything the patcher's button does once the user has
// chosen a mod, as plain code that reports through a PatchReporter. The
// window, the headless --apply and the tests all run this.
//
// The run reads the mod's file list into PatchList and sorts it on IMGName
// (letter case ignored), so the items of one target follow each other. At
// each change of IMGName between neighbours (letter case counts here) it
// starts a new target: finds the file, proves it writable, indexes its
// directory and every texture of every dictionary once, and opens its data
// file. Then, per item, it finds the texture by dictionary and texture
// name, re-reads the record's header, and writes the mod's bytes over the
// record only when the name read there is the item's and the mod's bytes
// are exactly as long as the record, stand as a whole chunk where the
// record's does (its type, size and end), leave the dictionary walking
// whole, and are the same bytes any earlier item gave the texture. Nothing
// of a target is written when it cannot be found or indexed, and no file
// ever changes its length, unless the run is asked to let textures change
// size (setAllowResize): then a record of another length or kind replaces
// the target's, and its dictionary is written anew. Later items of that
// dictionary go into the new bytes, so it is written once, when the target
// ends. Before any of that, every entry of the mod is expanded and checked
// against the checksum Create Mod noted: a mod that cannot be read whole (a
// download cut short) writes nothing and names the damaged entry.
//
// The writes to one data file are one journaled edit labelled with the
// mod's file name (TargetWriter), made when the run leaves that data file;
// its log lines are held until then (HeldLog), so they read as if each
// texture had been written at its item, and are passed on only once the
// target's lock is let go (a log nobody reads on must not keep the game's
// file locked). A change of letter case in IMGName
// that finds the same data file again goes on with the same edit: one run
// makes at most one edit per data file, which "Undo last mod" takes back.
#include "container/archive_component.h"
#include "formats/texture_record.h"
#include "formats/texture_record_writer.h"
#include "io/file_lock.h"
#include "patcher/held_log.h"
#include "patcher/mod_reader.h"
#include "patcher/patch_list.h"
#include "patcher/patch_reporter.h"
#include "patcher/target_index.h"
#include "patcher/target_writer.h"
#include "table/record_table.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tr {

struct PatchOutcome {
    bool modRead = false; // false: "Error opening mod-file", nothing was tried
    int items = 0;        // items in the file list
    int written = 0;      // items whose bytes were written (" - OK!"), those in place among them
    int inPlace = 0;      // of them, those found holding the mod's bytes already
    std::vector<std::string> missingTargets; // targets that were not found (IMGName), each once
    bool allWritten() const { return modRead && written == items; }
    int skipped() const { return items - written; }
};

// What a run found for one item, told as it gets there: the lines of
// --check and the window's Check...
struct ItemVerdict {
    enum class Kind { WouldChange, InPlace, Skipped };
    std::string dictionary;            // TXDName
    std::string texture;               // ImageName
    Kind kind = Kind::Skipped;
    std::string reason;                // Skipped: why, as the log line says it
    std::filesystem::path dataFile;    // the target's data file; empty when none was open
    int64_t offset = -1;               // the texture's record there, when it was found
    int64_t length = 0;
};
using ItemObserver = std::function<void(const ItemVerdict&)>;

// The largest entry the run expands before its first write: far beyond any
// texture record, so an entry that claims more is left to its item, which
// refuses it by its length unexpanded.
constexpr int64_t LargestEntryCheckedFirst = int64_t(256) << 20; // bytes
// The expanded bytes kept from that check for the items: beyond this many
// an entry is checked, let go and expanded again at its item, so a mod of
// many entries that expand large holds no more memory than this.
constexpr int64_t LargestKeptAfterCheck = int64_t(512) << 20; // bytes

// Where targets are searched for when a mod is applied from a window: the
// folder that holds the mod (the open dialog leaves the working directory
// there).
std::filesystem::path searchFolderOf(const std::filesystem::path& mod);

class Patcher {
public:
    // The tables and the archive component, as the window makes them when
    // it is created.
    Patcher();

    RecordTable& PatchList() { return patchList_; }
    TargetIndex& index() { return index_; }
    bool targetOpen() const { return target_.has_value(); }

    // Applies mod, finding targets from searchFolder. Errors the run expects
    // become log lines; any other error ends the run and passes on (items
    // written by then stay written, the open target is closed).
    PatchOutcome applyMod(const std::filesystem::path& mod, const std::filesystem::path& searchFolder,
                          PatchReporter& reporter);

    // Journals and writes what the open target holds, passes its held log
    // lines on to reporter and closes it; a failure is logged.
    void closeTarget(PatchReporter& reporter);

    // Off only for the benchmark that measures what the journal costs.
    void setJournaling(Journaling journaling) { journaling_ = journaling; }

    // Runs that only check: nothing is queued or written, and every item's
    // verdict goes to observer (no "Check OK, Injecting" lines).
    void setCheckOnly(ItemObserver observer) { checkOnly_ = std::move(observer); }
    // On: a mod's record of another length, size, kind or level count than
    // the target's replaces it all the same, its dictionary written anew
    // (in place when it fits the entry's sectors, else at the archive's
    // end) in the same edit as the run's other writes to that data file,
    // logged as "Resized TEXTURE of DICTIONARY: WxH KIND -> WxH KIND". Off
    // (the default), such a record is skipped.
    void setAllowResize(bool allow) { allowResize_ = allow; }
    bool allowResize() const { return allowResize_; }

private:
    bool readFileList(const std::filesystem::path& mod, PatchReporter& reporter);
    std::string expandWholeMod(const std::vector<PatchItem>& items); // the damage found, or empty
    void skipItem(PatchReporter& log, int row, const std::string& line, int64_t offset = -1);
    void reportSkip(int row, const std::string& line, int64_t offset = -1);
    NamedDictionaries dictionariesNamedFor(const std::string& imgName) const;
    void startTarget(const std::string& imgName, const std::filesystem::path& searchFolder,
                     PatchReporter& reporter);
    void applyItem(int row, PatchReporter& reporter);

    // The steps of one item, each logging why it refuses.
    struct ItemTarget {
        int row = 0;              // in TextureIndex
        int64_t fpos = 0;
        std::vector<uint8_t> record; // from fpos to where the index's walk went on
        TextureRecord described;     // of record, from offset 0
        std::string nameRead;        // the header's name as the run's writes leave it
        int dictionary = 0;          // its entry, directory order
        const DictionaryBytes* rewritten = nullptr; // that dictionary as an earlier item wrote it anew
        int recordIndex = -1;        // the record's place in it
    };
    std::optional<ItemTarget> readItemTarget(int textureRow);
    // The item's bytes: those the whole-mod check expanded (and checked
    // against its checksum: checkedFirst), else expanded now.
    std::optional<std::vector<uint8_t>> modBytesFor(int row, const ItemTarget& target, const std::string& arcName,
                                                    const std::string& imageName, bool& checkedFirst);
    bool offeredFits(int row, const ItemTarget& target, const std::vector<uint8_t>& bytes, bool checkedFirst,
                     const std::string& txdName, const std::string& imageName, const std::string& arcName);
    static std::string chunkMismatch(const ItemTarget& target, const std::vector<uint8_t>& written,
                                     const TextureRecord& offered);
    static bool changesShape(const ItemTarget& target, const std::vector<uint8_t>& bytes);
    void resizeItem(int row, const ItemTarget& target, const std::vector<uint8_t>& bytes, const std::string& txdName,
                    const std::string& imageName, const std::string& arcName);

    // One dictionary of the open target as the run's accepted writes leave
    // it, and the records its walk finds there.
    struct WalkedRow {
        int64_t fpos = 0;
        bool sound = false;
    };
    struct DictionaryView {
        int64_t fpos = -1; // of the dictionary in the data file; -1: none
        std::vector<uint8_t> bytes;
        std::vector<WalkedRow> rows;
    };
    std::string dictionaryBreak(const ItemTarget& target, const std::vector<uint8_t>& bytes);
    static std::vector<WalkedRow> walkRows(const std::vector<uint8_t>& dictionary, const std::string& name);

    RecordTable patchList_;
    TargetIndex index_;
    ArchiveComponent compress_;
    std::optional<ModReader> mod_;
    std::unordered_map<std::string, uint32_t> checksums_; // CRC-32 by lower-cased entry name, when the mod has them
    std::optional<TargetWriter> target_;
    std::unique_ptr<EditLock> targetLock_; // the open target's data file, from its indexing to its writes
    HeldLog held_;                // the open target's log, until its writes are done
    std::string label_;           // the mod's file name: the journal's label of the run's edits
    int written_ = 0;             // writes of this run that reached the files
    Journaling journaling_ = Journaling::On;
    std::string targetShown_;     // the target as the log shows it
    std::string dataFileShown_;   // its data file, likewise
    std::unordered_set<int64_t> writtenAt_; // records the open target's queued writes begin at
    DictionaryView view_;         // the dictionary the last item checked its walk in
    std::string targetProblem_;   // why the last target could not be opened, as logged
    ItemObserver checkOnly_;
    std::vector<std::vector<uint8_t>> expanded_; // by row: the entry's bytes, expanded before the first write
    std::vector<bool> expandedFirst_;            // by row: whether expanded_ holds them
    std::future<std::string> wholeModCheck_;     // expandWholeMod under way
    int inPlace_ = 0;
    std::vector<std::string> missing_;
    bool allowResize_ = false;
    std::filesystem::path targetChosen_;  // the open target as found: its .dir, San Andreas' .img or the .txd
    std::filesystem::path indexedChosen_; // the same of the target indexed last (another spelling, maybe another directory)
    std::unordered_set<int64_t> resizedAt_; // records given anew: dictionary << 32 | place in it
};

} // namespace tr
