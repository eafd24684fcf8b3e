// The journal's append: an edit checked against the journal as it is, then
// journaled, written and marked complete, all under the data file's lock.
// The record format is described in journal_records.cpp, the undo in
// journal_undo.cpp.
#include "journal/edit_journal.h"

#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/journal_records.h"

#include <algorithm>
#include <ctime>

namespace tr {

namespace fs = std::filesystem;
using namespace journal;

namespace {

thread_local std::function<void(JournalStep, size_t)> stepHook;

void step(JournalStep at, size_t index)
{
    if (stepHook)
        stepHook(at, index);
}

// Where the next record goes: behind the journal's last record, after the
// whole journal is checked. A record that a crash cut short is dropped
// first (records behind it could never be read); any other damage refuses
// the edit.
struct AppendPoint {
    int64_t end = SignatureSize; // 0: no journal yet
    uint64_t lastNumber = 0;
};

AppendPoint checkedAppendPoint(const fs::path& dataFile)
{
    const fs::path journalPath = journalPathFor(dataFile);
    refuseLinkedJournal(journalPath);
    AppendPoint point;
    std::error_code ec;
    if (!fs::exists(journalPath, ec)) {
        point.end = 0;
        return point;
    }
    if (isTornSignature(journalPath)) {
        // A crash while the journal's first bytes were written.
        fs::remove(journalPath, ec);
        point.end = 0;
        return point;
    }
    const JournalContents contents = readAll(journalPath, false);
    if (!contents.problem.empty()) {
        if (!contents.cutShort || judgeTornTail(journalPath, contents.readableEnd, dataFile) != TornTail::Crash)
            throw DamagedJournalError(dataFile, contents.problem);
        truncateJournal(journalPath, contents.readableEnd);
    }
    for (const JournalEdit& e : contents.edits)
        point.lastNumber = std::max(point.lastNumber, e.number);
    point.end = std::max(contents.readableEnd, SignatureSize);
    if (!fs::exists(journalPath, ec))
        point.end = 0; // the cut left no record, and the journal went with it
    return point;
}

} // namespace

// ---------------------------------------------------------------- reading

fs::path journalPathFor(const fs::path& dataFile)
{
    fs::path journal = dataFile;
    journal += ".undo";
    return journal;
}

int64_t JournalEdit::bytes() const
{
    int64_t sum = 0;
    for (const JournalRange& r : ranges)
        sum += r.length;
    return sum;
}

JournalContents readJournal(const fs::path& dataFile)
{
    const fs::path journalPath = journalPathFor(dataFile);
    refuseLinkedJournal(journalPath);
    return readAll(journalPath, false);
}

JournalStepHook::JournalStepHook(std::function<void(JournalStep, size_t)> hook) { stepHook = std::move(hook); }
JournalStepHook::~JournalStepHook() { stepHook = nullptr; }

DamagedJournalError::DamagedJournalError(const fs::path& dataFile, const std::string& problem)
    : Error("The undo journal " + journalPathFor(dataFile).string() + " is damaged: " + problem +
            ". No edit of " + dataFile.string() +
            " is written or undone while it is in place. To go on, keep it aside and start a new history: "
            "texrigger --journal-reset " + dataFile.string() + " moves it to " + journalPathFor(dataFile).string() +
            ".damaged-<time>. Nothing was written.")
{
}

fs::path resetJournal(const fs::path& dataFile)
{
    const EditLock lock(dataFile);
    const fs::path journalPath = journalPathFor(dataFile);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(journalPath, ec)))
        throw Error(dataFile.string() + " has no undo journal to reset.");
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    fs::path aside = journalPath;
    aside += std::string(".damaged-") + stamp;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = journalPath;
        aside += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    fs::rename(journalPath, aside, ec);
    if (ec)
        throw Error("Cannot move the undo journal " + journalPath.string() + " to " + aside.string() + ": " +
                    ec.message());
    return aside;
}

bool editOrResetDamagedJournal(const fs::path& dataFile, const std::function<void()>& edit,
                               const std::function<bool(const std::string& question)>& ask)
{
    try {
        edit();
        return true;
    } catch (const DamagedJournalError& damaged) {
        const std::string question = std::string(damaged.what()) +
                                     "\n\nKeep the damaged journal aside now and start a new history? The edits it "
                                     "holds can then no longer be undone.";
        if (!ask(question))
            return false;
    }
    resetJournal(dataFile);
    edit();
    return true;
}

// ---------------------------------------------------------------- writing

JournaledWrite::JournaledWrite(fs::path dataFile, std::string label)
    : dataFile_(std::move(dataFile)), label_(std::move(label))
{
}

void JournaledWrite::add(int64_t offset, std::vector<uint8_t> bytes, std::string name)
{
    ++added_;
    if (bytes.empty()) {
        rangeOf_.push_back(SIZE_MAX); // nothing to write, nothing to fail
        return;
    }
    Pending merged{offset, std::move(bytes), std::move(name)};
    // Every pending range that overlaps the new bytes joins them: the union
    // is one stretch, filled with the earlier bytes and then the new ones.
    for (size_t i = pending_.size(); i-- > 0;) {
        Pending& p = pending_[i];
        const int64_t pEnd = p.offset + int64_t(p.bytes.size());
        const int64_t mEnd = merged.offset + int64_t(merged.bytes.size());
        if (pEnd <= merged.offset || mEnd <= p.offset)
            continue;
        const int64_t begin = std::min(p.offset, merged.offset);
        const int64_t end = std::max(pEnd, mEnd);
        std::vector<uint8_t> joined(size_t(end - begin));
        std::copy(p.bytes.begin(), p.bytes.end(), joined.begin() + (p.offset - begin));
        std::copy(merged.bytes.begin(), merged.bytes.end(), joined.begin() + (merged.offset - begin));
        std::string names = p.name == merged.name ? p.name : p.name + ", " + merged.name;
        merged = {begin, std::move(joined), std::move(names)};
        pending_.erase(pending_.begin() + long(i));
        for (size_t& r : rangeOf_) {
            if (r == i)
                r = SIZE_MAX - 1; // re-pointed below
            else if (r != SIZE_MAX && r != SIZE_MAX - 1 && r > i)
                --r;
        }
    }
    pending_.push_back(std::move(merged));
    for (size_t& r : rangeOf_)
        if (r == SIZE_MAX - 1)
            r = pending_.size() - 1;
    rangeOf_.push_back(pending_.size() - 1);
}

std::vector<bool> JournaledWrite::commit()
{
    std::vector<bool> rangeWritten(pending_.size(), false);
    auto perAdd = [&] {
        std::vector<bool> out;
        for (size_t r : rangeOf_)
            out.push_back(r == SIZE_MAX || rangeWritten[r]);
        return out;
    };
    if (pending_.empty())
        return perAdd();
    const EditLock lock(dataFile_);
    File data(dataFile_, File::Mode::ReadWrite);
    const int64_t dataSize = data.size();

    for (const Pending& p : pending_)
        if (p.offset < 0 || p.bytes.size() > uint64_t(UINT32_MAX) || p.offset > dataSize ||
            int64_t(p.bytes.size()) > dataSize - p.offset)
            throw Error("Cannot write " + p.name + " at byte " + std::to_string(p.offset) + ": it lies outside " +
                        dataFile_.string() + ". Nothing was written.");
    // The old bytes go from the data file straight into the record, through
    // one buffer: a patch run journals a thousand scattered ranges, and a
    // buffer of their own for each would cost more fresh memory than the
    // journal's writing costs time.
    std::vector<uint8_t> current;

    // The record, on disk before the data file changes.
    const fs::path journalPath = journalPathFor(dataFile_);
    const AppendPoint point = checkedAppendPoint(dataFile_);
    const bool started = point.end > 0;
    File journal(journalPath, started ? File::Mode::ReadWrite : File::Mode::CreateNew);
    uint64_t length = 8 + 8 + 4 + label_.size() + 4;
    for (const Pending& p : pending_)
        length += RangeFixedSize + p.name.size() + 8 * segmentsOf(p.offset, p.bytes.size()).size() + p.bytes.size();
    const uint64_t number = point.lastNumber + 1;
    try {
        if (!started)
            journal.write(Signature.data(), Signature.size());
        journal.seek(started ? point.end : SignatureSize);
        {
            RecordWriter record(journal, KindEdit, length);
            std::vector<uint8_t> fixed;
            put64(fixed, number);
            put64(fixed, uint64_t(int64_t(std::time(nullptr))));
            put32(fixed, uint32_t(label_.size()));
            record.write(fixed.data(), fixed.size());
            record.write(label_.data(), label_.size());
            fixed.clear();
            put32(fixed, uint32_t(pending_.size()));
            record.write(fixed.data(), fixed.size());
            for (size_t i = 0; i < pending_.size(); ++i) {
                const Pending& p = pending_[i];
                fixed.clear();
                put64(fixed, uint64_t(p.offset));
                put32(fixed, uint32_t(p.bytes.size()));
                put32(fixed, uint32_t(p.name.size()));
                record.write(fixed.data(), fixed.size());
                record.write(p.name.data(), p.name.size());
                fixed.clear();
                for (const auto& [begin, end] : segmentsOf(p.offset, p.bytes.size()))
                    put64(fixed, journalHash(p.bytes.data() + begin, end - begin));
                record.write(fixed.data(), fixed.size());
                current.resize(p.bytes.size());
                data.readAt(p.offset, current.data(), current.size());
                record.write(current.data(), current.size());
            }
            record.finish();
        }
        journal.sync();
    } catch (const std::exception& error) {
        // A refused edit leaves the journal as it found it: no torn record,
        // no journal of a few bytes that reads as damaged.
        try {
            if (started)
                truncateJournal(journalPath, point.end);
            else
                fs::remove(journalPath);
        } catch (...) {
        }
        throw Error("Cannot write the undo journal " + failureText(journalPath.string(), error) + ". Nothing of " +
                    dataFile_.string() + " was written.");
    }
    step(JournalStep::RecordSynced, 0);

    bool allWritten = true;
    for (size_t i = 0; i < pending_.size(); ++i) {
        try {
            data.writeAt(pending_[i].offset, pending_[i].bytes.data(), pending_[i].bytes.size());
            rangeWritten[i] = true;
        } catch (const Error&) {
            allWritten = false;
        }
        step(JournalStep::RangeWritten, i);
    }
    data.sync();
    step(JournalStep::DataSynced, 0);

    // An edit with a failed range stays unmarked: undo then treats it as an
    // interrupted one and checks every range as it finds it.
    if (allWritten) {
        RecordWriter mark(journal, KindComplete, 8);
        std::vector<uint8_t> payload;
        put64(payload, number);
        mark.write(payload.data(), payload.size());
        mark.finish();
        // Handed to the system, not waited for: an edit whose mark a crash
        // loses is undone exactly as a marked one, so the wait would buy
        // nothing but time.
        journal.flush();
    }
    return perAdd();
}

} // namespace tr
