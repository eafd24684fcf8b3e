// Feeds arbitrary bytes to the undo journal of a small data file, then
// journals an edit of that file on top. The append must either refuse (a
// tr::Error, the data file and the journal as they were) or leave a journal
// that reads whole, keeps every edit that read before it, ends in the new
// edit and gives the data file back byte for byte when undone: a damaged
// journal is never written on, and no history is dropped without a word.
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "journal_fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

const std::string Label = "Import fuzz into generic.txd";

const std::filesystem::path& workDir()
{
    static const std::filesystem::path dir = fuzzfiles::makeWorkDir("tr-fuzz-append-");
    return dir;
}

std::vector<uint8_t> journalBytes(const std::filesystem::path& journal)
{
    std::error_code ec;
    if (!std::filesystem::exists(journal, ec))
        return {};
    return tr::readWholeFile(journal);
}

bool sameEdit(const tr::JournalEdit& a, const tr::JournalEdit& b)
{
    if (a.number != b.number || a.label != b.label || a.time != b.time || a.recordStart != b.recordStart ||
        a.ranges.size() != b.ranges.size())
        return false;
    for (size_t i = 0; i < a.ranges.size(); ++i)
        if (a.ranges[i].offset != b.ranges[i].offset || a.ranges[i].length != b.ranges[i].length ||
            a.ranges[i].segmentHashes != b.ranges[i].segmentHashes)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path dataFile = workDir() / "gta3.img";
    const std::filesystem::path journal = tr::journalPathFor(dataFile);
    const std::vector<uint8_t> before = fuzzfiles::dataBytes();
    tr::writeWholeFile(dataFile, before);
    tr::writeWholeFile(journal, data, size);
    const tr::JournalContents earlier = tr::readJournal(dataFile);

    // Two ranges, one across a sector boundary, one overlapping nothing.
    std::vector<uint8_t> wide(600), narrow(10);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = uint8_t(~before[100 + i]);
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = uint8_t(before[3000 + i] ^ 0x5a);
    tr::JournaledWrite write(dataFile, Label);
    write.add(100, wide, "wide");
    write.add(3000, narrow, "narrow");
    try {
        write.commit();
    } catch (const tr::Error&) {
        // Refused: nothing of the data file changed, and the journal is
        // as it was, for a look or a reset.
        if (tr::readWholeFile(dataFile) != before)
            std::abort();
        if (journalBytes(journal) != std::vector<uint8_t>(data, data + size))
            std::abort();
        return 0;
    }

    // Written: a journal that reads whole, earlier edits kept, the new one last.
    const tr::JournalContents after = tr::readJournal(dataFile);
    if (!after.problem.empty() || after.edits.size() != earlier.edits.size() + 1)
        std::abort();
    for (size_t i = 0; i < earlier.edits.size(); ++i)
        if (!sameEdit(earlier.edits[i], after.edits[i]) || earlier.edits[i].number >= after.edits.back().number)
            std::abort();
    if (after.edits.back().label != Label || !after.edits.back().complete)
        std::abort();

    // And undo takes exactly that edit back.
    try {
        tr::undoNewestEdit(dataFile, Label);
    } catch (const tr::Error&) {
        std::abort();
    }
    if (tr::readWholeFile(dataFile) != before)
        std::abort();
    const tr::JournalContents undone = tr::readJournal(dataFile);
    if (!undone.problem.empty() || undone.edits.size() != earlier.edits.size())
        std::abort();
    return 0;
}
