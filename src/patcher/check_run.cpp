/*
 * Runs a mod through the same Patcher that applies it, set to check only, and turns each verdict
 * into a tab-separated row and, when asked, a CheckedTexture. checkMod registers one callback
 * before applyMod; the callback counts outcomes, looks the record's bytes up in the journal of its
 * data file, finds the mod's entry, then calls the observer and after it the row function.
 * Journals are read once per data file and shared by the verdicts of a run. The summary row
 * follows once applyMod has returned and the counts are final.
 */
#include "patcher/check_run.h"

#include "io/placeholders.h"
#include "io/text.h"
#include "journal/edit_journal.h"
#include "patcher/applied_mods.h"
#include "patcher/patch_messages.h"
#include "patcher/patch_run.h"

#include <map>

namespace tr {

namespace fs = std::filesystem;

namespace {

// The newest edit of a journal that wrote bytes of [offset, offset+length).
const JournalEdit* changedBefore(const JournalContents& contents, int64_t offset, int64_t length)
{
    // Walked from the last edit to the first, so the newest overlapping one wins. Both ranges are
    // half-open: a range at 100 of length 50 meets a record that starts at 149, but not one that
    // starts at 150.
    for (auto edit = contents.edits.rbegin(); edit != contents.edits.rend(); ++edit)
        for (const JournalRange& r : edit->ranges)
            if (r.offset < offset + length && offset < r.offset + int64_t(r.length))
                return &*edit;
    return nullptr;
}

// Silences the run's item lines: the check's rows say it all.
class FirstLinesOnly : public PatchReporter {
public:
    explicit FirstLinesOnly(PatchReporter& out) : out_(out) {}
    void logLine(const std::string& line) override
    {
        // The flag is set before the test, so the start line itself is held back along with what
        // follows it.
        started_ = started_ || line == PatchMessage::LetsStart;
        if (!started_)
            out_.logLine(line);
    }
    void appendToLastLine(const std::string&) override {}
    // Progress passes through for the whole run, since a caller's progress bar needs it even while
    // the item lines are held back.
    void setProgressRange(int maximum) override { out_.setProgressRange(maximum); }
    void setProgressPosition(int position) override { out_.setProgressPosition(position); }

private:
    PatchReporter& out_;
    bool started_ = false;
};

// The mod's entry of the verdict's item: verdicts come one per item in the
// patch list's order, so the next row that names the same texture.
std::string entryOf(const RecordTable& patchList, int& next, const ItemVerdict& verdict)
{
    // The search starts behind the last match, so repeated names pair up in order: with rows A, B,
    // A the second verdict for A gets row 2, not row 0. Without a match next stays where it was
    // and the entry name is empty.
    for (int row = next; row < patchList.count(); ++row) {
        const PatchItem item = patchItemAt(patchList, row);
        if (item.txdName == verdict.dictionary && item.imageName == verdict.texture) {
            next = row + 1;
            return item.arcName;
        }
    }
    return {};
}

} // namespace

CheckOutcome checkMod(const fs::path& mod, const fs::path& searchFolder,
                      const std::function<void(const std::string& row)>& row, PatchReporter& log,
                      const CheckedTextureObserver& texture, bool allowResize)
{
    CheckOutcome outcome;
    std::map<fs::path, JournalContents> journals;
    const auto journalOf = [&](const fs::path& dataFile) -> const JournalContents& {
        auto it = journals.find(dataFile);
        if (it == journals.end()) {
            JournalContents contents;
            try {
                // A journal that cannot be read counts as empty and is remembered as such: the
                // check goes on without a conflict for that file and does not try it again.
                contents = readJournal(dataFile);
            } catch (const std::exception&) {
            }
            it = journals.emplace(dataFile, std::move(contents)).first;
        }
        return it->second;
    };
    Patcher patcher;
    patcher.setAllowResize(allowResize);
    int nextItem = 0;
    patcher.setCheckOnly([&](const ItemVerdict& verdict) {
        CheckedTexture checked;
        checked.dictionary = verdict.dictionary;
        checked.texture = verdict.texture;
        checked.kind = verdict.kind;
        switch (verdict.kind) {
        case ItemVerdict::Kind::WouldChange:
            checked.outcome = "would change";
            ++outcome.wouldChange;
            break;
        case ItemVerdict::Kind::InPlace:
            checked.outcome = "already in place";
            ++outcome.inPlace;
            break;
        case ItemVerdict::Kind::Skipped:
            checked.outcome = "skipped: " + verdict.reason;
            checked.reason = verdict.reason;
            ++outcome.skipped;
            break;
        }
        // The row is built from escaped parts, because a tab or line end in a name would shift its
        // columns; checked keeps the same texts unescaped.
        std::string line = escapedCell(verdict.dictionary) + '\t' + escapedCell(verdict.texture) + '\t' +
                           (verdict.kind == ItemVerdict::Kind::Skipped ? "skipped: " + escapedCell(verdict.reason)
                                                                       : checked.outcome);
        // A length of 0 is raised to 1, or an edit that begins exactly at the record would not
        // count: with both at 2048, the test 2048 < 2048 + 0 fails and 2048 < 2048 + 1 holds.
        if (!verdict.dataFile.empty() && verdict.offset >= 0)
            if (const JournalEdit* edit =
                    changedBefore(journalOf(verdict.dataFile), verdict.offset, std::max<int64_t>(verdict.length, 1))) {
                const std::string label = shownLabel(edit->label);
                const std::string time = " (" + editTimeText(edit->time) + ")";
                checked.conflict = "changed before by " + label + time;
                line += "\tchanged before by " + escapedCell(label) + time;
            }
        if (texture) {
            if (verdict.offset >= 0) {
                checked.dataFile = verdict.dataFile;
                checked.offset = verdict.offset;
            }
            // Looked up for skipped textures too, so that nextItem moves past their rows;
            // otherwise a later verdict with the same names could get the skipped one's entry.
            const std::string entry = entryOf(patcher.PatchList(), nextItem, verdict);
            if (verdict.kind != ItemVerdict::Kind::Skipped)
                checked.modEntry = entry;
            texture(checked);
        }
        row(line);
    });
    FirstLinesOnly first(log);
    const PatchOutcome run = patcher.applyMod(mod, searchFolder, first);
    outcome.modRead = run.modRead;
    outcome.missingTargets = run.missingTargets;
    if (outcome.modRead)
        row(std::to_string(outcome.wouldChange) + " would change, " + std::to_string(outcome.inPlace) +
            " already in place, " + std::to_string(outcome.skipped) + " skipped");
    return outcome;
}

} // namespace tr
