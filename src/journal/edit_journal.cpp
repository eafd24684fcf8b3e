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
#include <cstring>
#include <ctime>
#include <iterator>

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
    refuseJournalNotAPlainFile(journalPath);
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
    refuseJournalNotAPlainFile(journalPath);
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

void JournaledWrite::add(int64_t offset, std::vector<uint8_t> bytes, std::string name, bool seenInPlace)
{
    ++added_;
    if (bytes.empty()) {
        rangeOf_.push_back(NoRange); // nothing to write, nothing to fail
        return;
    }
    const int64_t newEnd = offset + int64_t(bytes.size());
    // The pending ranges the new bytes overlap: ranges never overlap one
    // another, so they are neighbours in offset order, found from the one
    // that begins last at or before offset. A run that writes one texture
    // a hundred thousand times meets one range each time, not all of them.
    std::vector<std::map<int64_t, Pending>::iterator> overlapped;
    auto it = pending_.upper_bound(offset);
    if (it != pending_.begin()) {
        auto before = std::prev(it);
        if (before->first + int64_t(before->second.bytes.size()) > offset)
            overlapped.push_back(before);
    }
    for (; it != pending_.end() && it->first < newEnd; ++it)
        overlapped.push_back(it);

    const size_t id = mergedInto_.size();
    mergedInto_.push_back(id);
    if (overlapped.empty()) {
        pending_.emplace(offset, Pending{std::move(bytes), std::move(name), nextOrder_++, id, seenInPlace});
        rangeOf_.push_back(id);
        return;
    }
    // The union is one stretch, filled with the earlier bytes and then the
    // new ones; its name lists the names it joins in the order they were
    // queued.
    std::sort(overlapped.begin(), overlapped.end(),
              [](const auto& a, const auto& b) { return a->second.order < b->second.order; });
    int64_t begin = offset, end = newEnd;
    for (const auto& o : overlapped) {
        begin = std::min(begin, o->first);
        end = std::max(end, o->first + int64_t(o->second.bytes.size()));
    }
    std::vector<uint8_t> joined;
    if (begin == offset && end == newEnd) {
        joined = std::move(bytes); // the new bytes cover all they meet
    } else {
        joined.resize(size_t(end - begin));
        for (const auto& o : overlapped)
            std::copy(o->second.bytes.begin(), o->second.bytes.end(), joined.begin() + (o->first - begin));
        std::copy(bytes.begin(), bytes.end(), joined.begin() + (offset - begin));
    }
    std::string names = std::move(name);
    for (size_t k = overlapped.size(); k-- > 0;) {
        const std::string& earlier = overlapped[k]->second.name;
        if (earlier != names)
            names = earlier + ", " + names;
    }
    for (const auto& o : overlapped) {
        seenInPlace = seenInPlace && o->second.seenInPlace;
        mergedInto_[o->second.id] = id;
        pending_.erase(o);
    }
    pending_.emplace(begin, Pending{std::move(joined), std::move(names), nextOrder_++, id, seenInPlace});
    rangeOf_.push_back(id);
}

void JournaledWrite::overlay(int64_t offset, uint8_t* buffer, size_t count) const
{
    const int64_t end = offset + int64_t(count);
    auto it = pending_.upper_bound(offset);
    if (it != pending_.begin())
        --it;
    for (; it != pending_.end() && it->first < end; ++it) {
        const int64_t from = std::max(offset, it->first);
        const int64_t to = std::min(end, it->first + int64_t(it->second.bytes.size()));
        if (from < to)
            std::memcpy(buffer + (from - offset), it->second.bytes.data() + (from - it->first), size_t(to - from));
    }
}

std::vector<JournaledWrite::Range> JournaledWrite::ranges() const
{
    std::vector<Range> out;
    out.reserve(pending_.size());
    for (const auto& [offset, p] : pending_)
        out.push_back({offset, &p});
    std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.pending->order < b.pending->order; });
    return out;
}

std::vector<bool> JournaledWrite::perAdd(const std::vector<Range>& ranges, const std::vector<bool>& rangeWritten)
{
    // Each add's range, followed through the merges to the range that
    // holds its bytes now; the trail is shortened as it is followed.
    std::vector<size_t> indexOf(mergedInto_.size(), NoRange);
    for (size_t i = 0; i < ranges.size(); ++i)
        indexOf[ranges[i].pending->id] = i;
    const auto holder = [&](size_t id) {
        size_t root = id;
        while (mergedInto_[root] != root)
            root = mergedInto_[root];
        while (mergedInto_[id] != root) {
            const size_t next = mergedInto_[id];
            mergedInto_[id] = root;
            id = next;
        }
        return root;
    };
    std::vector<bool> out;
    out.reserve(rangeOf_.size());
    for (size_t r : rangeOf_)
        out.push_back(r == NoRange || rangeWritten[indexOf[holder(r)]]);
    return out;
}

std::vector<bool> JournaledWrite::writeWithoutJournal()
{
    const std::vector<Range> list = ranges();
    std::vector<bool> rangeWritten(list.size(), false);
    if (list.empty())
        return perAdd(list, rangeWritten);
    File data(dataFile_, File::Mode::ReadWrite);
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            data.writeAt(list[i].offset, list[i].pending->bytes.data(), list[i].pending->bytes.size());
            rangeWritten[i] = true;
        } catch (const Error&) {
        }
    }
    data.sync();
    return perAdd(list, rangeWritten);
}

std::vector<bool> JournaledWrite::commit()
{
    const std::vector<Range> pending = ranges();
    std::vector<bool> rangeWritten(pending.size(), false);
    if (pending.empty())
        return perAdd(pending, rangeWritten);
    const EditLock lock(dataFile_);
    File data(dataFile_, File::Mode::ReadWrite);
    if (check_)
        check_(data);
    const int64_t dataSize = data.size();

    for (const auto& [offset, p] : pending)
        if (offset < 0 || p->bytes.size() > uint64_t(UINT32_MAX) || offset > dataSize ||
            int64_t(p->bytes.size()) > dataSize - offset)
            throw Error("Cannot write " + p->name + " at byte " + std::to_string(offset) + ": it lies outside " +
                        dataFile_.string() + ". Nothing was written.");
    // The old bytes go from the data file straight into the record, through
    // one buffer: a patch run journals a thousand scattered ranges, and a
    // buffer of their own for each would cost more fresh memory than the
    // journal's writing costs time.
    std::vector<uint8_t> current;
    // A range that already holds its new bytes (a mod applied a second time,
    // a picture imported again) is not written: the file ends the same, and
    // a data file with nothing written needs no wait for the disk. Where the
    // caller saw it so, it is checked here first and left out of the record
    // too (held): a mod applied again then journals no old bytes at all,
    // only that it ran, so undo still steps back through it. Any other is
    // found while its old bytes go into the record (unchanged).
    std::vector<bool> held(pending.size(), false);
    std::vector<bool> unchanged(pending.size(), false);
    for (size_t i = 0; i < pending.size(); ++i) {
        const Pending& p = *pending[i].pending;
        if (!p.seenInPlace)
            continue;
        current.resize(p.bytes.size());
        data.readAt(pending[i].offset, current.data(), current.size());
        held[i] = current == p.bytes;
    }

    // The record, on disk before the data file changes.
    const fs::path journalPath = journalPathFor(dataFile_);
    const AppendPoint point = checkedAppendPoint(dataFile_);
    const bool started = point.end > 0;
    File journal(journalPath, started ? File::Mode::ReadWrite : File::Mode::CreateNew);
    uint64_t length = 8 + 8 + 4 + label_.size() + 4;
    uint32_t journaled = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (held[i])
            continue;
        const auto& [offset, p] = pending[i];
        length += RangeFixedSize + p->name.size() + 8 * segmentsOf(offset, p->bytes.size()).size() + p->bytes.size();
        ++journaled;
    }
    const uint64_t number = point.lastNumber + 1;
    try {
        if (!started)
            journal.write(Signature.data(), Signature.size());
        journal.seek(started ? point.end : SignatureSize);
        {
            RecordWriter record(journal, KindEdit, length);
            std::vector<uint8_t> fixed;
            appendU64(fixed, number);
            appendU64(fixed, uint64_t(int64_t(std::time(nullptr))));
            appendU32(fixed, uint32_t(label_.size()));
            record.write(fixed.data(), fixed.size());
            record.write(label_.data(), label_.size());
            fixed.clear();
            appendU32(fixed, journaled);
            record.write(fixed.data(), fixed.size());
            for (size_t i = 0; i < pending.size(); ++i) {
                if (held[i])
                    continue;
                const int64_t offset = pending[i].offset;
                const Pending& p = *pending[i].pending;
                fixed.clear();
                appendU64(fixed, uint64_t(offset));
                appendU32(fixed, uint32_t(p.bytes.size()));
                appendU32(fixed, uint32_t(p.name.size()));
                record.write(fixed.data(), fixed.size());
                record.write(p.name.data(), p.name.size());
                fixed.clear();
                for (const uint64_t hash : segmentHashes(offset, p.bytes.data(), p.bytes.size()))
                    appendU64(fixed, hash);
                record.write(fixed.data(), fixed.size());
                current.resize(p.bytes.size());
                data.readAt(offset, current.data(), current.size());
                record.write(current.data(), current.size());
                unchanged[i] = current == p.bytes;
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
    bool anyWritten = false;
    for (size_t i = 0; i < pending.size(); ++i) {
        try {
            if (!held[i] && !unchanged[i]) {
                anyWritten = true; // a write that fails half way may still have changed bytes
                data.writeAt(pending[i].offset, pending[i].pending->bytes.data(), pending[i].pending->bytes.size());
            }
            rangeWritten[i] = true;
        } catch (const Error&) {
            allWritten = false;
        }
        step(JournalStep::RangeWritten, i);
    }
    if (anyWritten)
        data.sync();
    step(JournalStep::DataSynced, 0);

    // An edit with a failed range stays unmarked: undo then treats it as an
    // interrupted one and checks every range as it finds it.
    if (allWritten) {
        RecordWriter mark(journal, KindComplete, 8);
        std::vector<uint8_t> payload;
        appendU64(payload, number);
        mark.write(payload.data(), payload.size());
        mark.finish();
        // Handed to the system, not waited for: an edit whose mark a crash
        // loses is undone exactly as a marked one, so the wait would buy
        // nothing but time.
        journal.flush();
    }
    return perAdd(pending, rangeWritten);
}

} // namespace tr
