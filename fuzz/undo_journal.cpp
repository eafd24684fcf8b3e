// Feeds arbitrary bytes to the undo journal as the journal of a small data
// file, then lists it and undoes its newest edit. A journal comes from disk
// like any file: it may be refused with a tr::Error, but it must never make
// undo write anywhere but inside the ranges it names, nor crash, nor size
// an allocation by an unchecked count.
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "journal_fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& workDir()
{
    static const std::filesystem::path dir = fuzzfiles::makeWorkDir("tr-fuzz-journal-");
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path dataFile = workDir() / "gta3.img";
    const std::vector<uint8_t> before = fuzzfiles::dataBytes();
    tr::writeWholeFile(dataFile, before);
    tr::writeWholeFile(tr::journalPathFor(dataFile), data, size);

    const tr::JournalContents contents = tr::readJournal(dataFile);
    for (const tr::JournalEdit& edit : contents.edits)
        (void)edit.bytes();
    try {
        const tr::UndoResult undone = tr::undoNewestEdit(dataFile);
        // Whatever changed lies inside the ranges of the edit that was undone.
        const std::vector<uint8_t> after = tr::readWholeFile(dataFile);
        if (after.size() != before.size())
            std::abort();
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i])
                continue;
            bool inside = false;
            for (const tr::JournalRange& r : undone.edit.ranges)
                inside |= int64_t(i) >= r.offset && int64_t(i) < r.offset + int64_t(r.length);
            if (!inside)
                std::abort();
        }
    } catch (const tr::Error&) {
        if (tr::readWholeFile(dataFile) != before)
            std::abort(); // a refused undo wrote
    }
    return 0;
}
