// Compacting an archive
//
// A dictionary that outgrows its sectors moves behind everything else and
// leaves a hole; compaction gives those back by writing every entry in
// directory order from the first sector (a version-2 archive's own rows
// keep the sectors before it), each in the sectors it has, and cutting the
// data file behind the last.
//
// It is one journaled edit of the data file, not a new data file written
// beside the old and swapped in. The journal already makes a kill at any
// moment safe and --undo exact for edits that move bytes, change the length
// and rewrite rows, and compaction is only such an edit, larger: the record
// holds the old bytes of every range written (the entries' new places, which
// begin at the first entry that moves, so a packed head costs nothing), the
// bytes the shorter length cuts off, and the old rows. A swap would need
// room for a whole second archive too, would leave the old inode to any
// program holding the edit lock on it (the lock is on the file itself), and
// would need an undo of its own that the journal's checks do not cover.
//
// The moved entries' bytes are read before the edit's lock is taken (with
// the readers' lock, so no half-written edit is read) and held while they
// are written; under the edit's lock the data file's length, the directory
// and a hash of every byte read are checked again, so a change in between
// refuses the compaction rather than putting back stale bytes.
#include "edits/archive_compaction.h"

#include "edits/directory_rows.h"
#include "formats/archive_directory.h"
#include "formats/entry_placement.h"
#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/edit_journal.h"

#include <vector>

namespace tr {

namespace fs = std::filesystem;

namespace {

uint64_t hashOfMoved(File& data, const std::vector<CompactionMove>& moves, std::vector<uint8_t>& buffer)
{
    JournalHasher hasher;
    for (const CompactionMove& m : moves) {
        buffer.resize(size_t(m.size) << SectorShift);
        data.readAt(int64_t(m.from) << SectorShift, buffer.data(), buffer.size());
        hasher.update(buffer.data(), buffer.size());
    }
    return hasher.digest();
}

} // namespace

CompactionOutcome compactArchive(const fs::path& chosen, const CompactionProgress& progress)
{
    const StoredDirectory directory = readStoredDirectory(chosen);
    CompactionOutcome outcome;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> pieces;
    CompactionPlan plan;
    uint64_t hash = 0;
    {
        const ReadLock lock(directory.dataFile);
        File data(directory.dataFile, File::Mode::Read);
        outcome.oldLength = data.size();
        for (const DirectoryRow& row : directory.rows)
            if (row.size && row.endBytes() > outcome.oldLength)
                throw Error("Entry " + row.name + " of " + chosen.string() + " runs past the end of " +
                            directory.dataFile.string() + "; the archive cannot be compacted. Nothing was written.");
        const uint32_t firstSector =
            directory.version == 2 ? sectorsFor(VersionTwoHeaderSize + int64_t(directory.rows.size()) * VersionTwoRowSize)
                                   : 0;
        plan = planCompaction(directory.rows, outcome.oldLength, firstSector);
        outcome.newLength = plan.dataFileLength;
        outcome.reclaimedBytes = plan.reclaimedBytes;
        if (plan.moves.empty() && plan.dataFileLength == outcome.oldLength)
            return outcome;
        int64_t total = 0, done = 0;
        for (const CompactionMove& m : plan.moves)
            total += int64_t(m.size) << SectorShift;
        JournalHasher hasher;
        for (const CompactionMove& m : plan.moves) {
            std::vector<uint8_t> bytes(size_t(m.size) << SectorShift);
            data.readAt(int64_t(m.from) << SectorShift, bytes.data(), bytes.size());
            hasher.update(bytes.data(), bytes.size());
            done += int64_t(bytes.size());
            pieces.emplace_back(int64_t(m.to) << SectorShift, std::move(bytes));
            if (progress)
                progress(done, total);
        }
        hash = hasher.digest();
    }

    outcome.label = "Compact " + directory.dataFile.filename().string();
    outcome.movedEntries = int(plan.moves.size());
    JournaledWrite write(directory.dataFile, outcome.label);
    for (size_t k = 0; k < pieces.size(); ++k)
        write.add(pieces[k].first, std::move(pieces[k].second), directory.rows[size_t(plan.moves[k].index)].name);
    pieces.clear();
    write.setLength(plan.dataFileLength);
    addChangedRows(write, directory, plan.rows);
    write.checkFirst([&](File& data) {
        std::vector<uint8_t> buffer;
        if (data.size() != outcome.oldLength || directoryBytesNow(directory) != directory.bytes ||
            hashOfMoved(data, plan.moves, buffer) != hash)
            throw Error(chosen.string() + " has changed since its entries were read for compaction. Nothing was "
                                          "written.");
    });
    const CommitResult result = write.commit();
    if (!result.failure.empty())
        throw Error(result.failure);
    return outcome;
}

std::string compactionLine(const fs::path& dataFile, const CompactionOutcome& outcome)
{
    return "Compacted " + dataFile.filename().string() + ": " + std::to_string(outcome.reclaimedBytes) +
           " bytes reclaimed";
}

} // namespace tr
