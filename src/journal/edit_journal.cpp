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
#include <optional>
#include <stdexcept>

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
    point.lastNumber = contents.lastNumber;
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

CommitResult JournaledWrite::perAdd(const std::vector<Range>& ranges, const std::vector<bool>& rangeWritten)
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
    CommitResult out;
    out.reserve(rangeOf_.size());
    for (size_t r : rangeOf_)
        out.push_back(r == NoRange || rangeWritten[indexOf[holder(r)]]);
    return out;
}

std::vector<bool> JournaledWrite::writeWithoutJournal()
{
    const std::vector<Range> list = ranges();
    std::vector<bool> rangeWritten(list.size(), false);
    if (list.empty() && !length_ && companions_.empty())
        return perAdd(list, rangeWritten);
    File data(dataFile_, File::Mode::ReadWrite);
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            data.writeAt(list[i].offset, list[i].pending->bytes.data(), list[i].pending->bytes.size());
            rangeWritten[i] = true;
        } catch (const Error&) {
        }
    }
    if (length_) {
        std::error_code ec;
        fs::resize_file(dataFile_, uint64_t(*length_), ec);
    }
    data.sync();
    for (const Companion& c : companions_) {
        File companion(c.file, File::Mode::ReadWrite);
        companion.writeAt(c.offset, c.bytes.data(), c.bytes.size());
        companion.sync();
    }
    return perAdd(list, rangeWritten);
}

void JournaledWrite::addCompanion(const fs::path& file, int64_t offset, std::vector<uint8_t> bytes, std::string name)
{
    if (!bytes.empty())
        companions_.push_back({fs::absolute(file), offset, std::move(bytes), std::move(name), false});
}

void JournaledWrite::addAfterData(int64_t offset, std::vector<uint8_t> bytes, std::string name)
{
    if (!bytes.empty())
        companions_.push_back({fs::absolute(dataFile_), offset, std::move(bytes), std::move(name), true});
}

// An edit as commit carries it from step to step.
struct JournaledWrite::Plan {
    std::vector<Range> ranges;
    int64_t oldLength = 0;
    int64_t newLength = 0;
    // A range that already holds its new bytes (a mod applied a second
    // time, a picture imported again) is not written: the file ends the
    // same, and a data file with nothing written needs no wait for the
    // disk. Where the caller saw it so, it is checked first and left out of
    // the record too (held); any other is found while its old bytes go into
    // the record (unchanged).
    std::vector<bool> held;
    std::vector<bool> unchanged;
    std::vector<bool> companionUnchanged;
    AppendPoint point;
    uint64_t number = 0;
    std::optional<File> journal;
};

void JournaledWrite::checkBounds(const Plan& plan) const
{
    if (plan.newLength < 0)
        throw Error("Cannot give " + dataFile_.string() + " a length of " + std::to_string(plan.newLength) +
                    " bytes. Nothing was written.");
    for (const auto& [offset, p] : plan.ranges)
        if (offset < 0 || p->bytes.size() > uint64_t(UINT32_MAX) || offset > plan.newLength ||
            int64_t(p->bytes.size()) > plan.newLength - offset)
            throw Error("Cannot write " + p->name + " at byte " + std::to_string(offset) + ": it lies outside " +
                        dataFile_.string() + ". Nothing was written.");
    for (const Companion& c : companions_) {
        std::error_code ec;
        const bool plain = fs::is_regular_file(c.file, ec);
        int64_t size = plain ? int64_t(fs::file_size(c.file, ec)) : -1;
        // A range written after the data (addAfterData) lies in the data file
        // itself: it must stay clear of the data ranges, whose undo would
        // otherwise put back bytes its own undo had just put back, and inside
        // both lengths. Any other companion is another file.
        bool refused = !plain || ec;
        if (!refused && c.inDataFile) {
            size = std::min(plan.oldLength, plan.newLength);
            for (const auto& [offset, p] : plan.ranges)
                refused = refused || (offset < c.offset + int64_t(c.bytes.size()) &&
                                      c.offset < offset + int64_t(p->bytes.size()));
        } else if (!refused) {
            refused = fs::equivalent(c.file, dataFile_, ec);
        }
        if (refused || c.offset < 0 || c.bytes.size() > uint64_t(UINT32_MAX) || c.offset > size ||
            int64_t(c.bytes.size()) > size - c.offset)
            throw Error("Cannot write " + c.name + " at byte " + std::to_string(c.offset) + ": it lies outside " +
                        c.file.string() + (c.inDataFile ? " or over the edit's other bytes" : "") +
                        ". Nothing was written.");
    }
}

bool JournaledWrite::findNothingToDo(File& data, Plan& plan) const
{
    std::vector<uint8_t> current;
    const auto holds = [&](File& file, int64_t offset, const std::vector<uint8_t>& bytes) {
        current.resize(bytes.size());
        file.readAt(offset, current.data(), current.size());
        return current == bytes;
    };
    for (size_t i = 0; i < plan.ranges.size(); ++i)
        if (plan.ranges[i].pending->seenInPlace)
            plan.held[i] = holds(data, plan.ranges[i].offset, plan.ranges[i].pending->bytes);
    // An edit that would change nothing leaves no record: it is no step of
    // the undo history. The search stops at the first byte that differs, so
    // an edit that does change the file reads little more than one range.
    if (plan.newLength != plan.oldLength)
        return false;
    for (size_t i = 0; i < plan.ranges.size(); ++i)
        if (!plan.held[i] && !holds(data, plan.ranges[i].offset, plan.ranges[i].pending->bytes))
            return false;
    for (const Companion& c : companions_) {
        File companion(c.file, File::Mode::Read);
        if (!holds(companion, c.offset, c.bytes))
            return false;
    }
    return true;
}

void JournaledWrite::journalRecord(File& data, Plan& plan)
{
    const fs::path journalPath = journalPathFor(dataFile_);
    plan.point = checkedAppendPoint(dataFile_);
    const bool started = plan.point.end > 0;
    plan.number = plan.point.lastNumber + 1;
    EditRecordPlan record;
    record.journal = journalPath;
    record.number = plan.number;
    record.time = int64_t(std::time(nullptr));
    record.label = label_;
    record.oldLength = plan.oldLength;
    record.newLength = plan.newLength;
    std::vector<size_t> journaled;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        if (plan.held[i])
            continue;
        journaled.push_back(i);
        record.ranges.push_back({plan.ranges[i].offset, &plan.ranges[i].pending->bytes, &plan.ranges[i].pending->name});
    }
    for (const Companion& c : companions_)
        record.companions.push_back({c.file, {c.offset, &c.bytes, &c.name}});
    try {
        plan.journal.emplace(journalPath, started ? File::Mode::ReadWrite : File::Mode::CreateNew);
        File& journal = *plan.journal;
        if (!started)
            journal.write(Signature.data(), Signature.size());
        journal.seek(started ? plan.point.end : SignatureSize);
        const std::vector<bool> inPlace = writeEditRecord(journal, data, record);
        for (size_t k = 0; k < journaled.size(); ++k)
            plan.unchanged[journaled[k]] = inPlace[k];
        plan.companionUnchanged.assign(inPlace.begin() + long(journaled.size()), inPlace.end());
        journal.sync();
    } catch (const std::exception& error) {
        // A refused edit leaves the journal as it found it: no torn record,
        // no journal of a few bytes that reads as damaged.
        try {
            plan.journal.reset();
            if (started)
                truncateJournal(journalPath, plan.point.end);
            else
                fs::remove(journalPath);
        } catch (...) {
        }
        throw Error("Cannot write the undo journal " + failureText(journalPath.string(), error) + ". Nothing of " +
                    dataFile_.string() + " was written.");
    }
}

namespace {

std::string partlyWritten(const fs::path& file, const std::string& name, const std::exception& error,
                          const fs::path& dataFile)
{
    return "Cannot write " + name + " to " + failureText(file.string(), error) + ". " + file.string() +
           " may be partly written; undo (texrigger --undo " + dataFile.string() +
           ", or modsplicer --undo with the mod) takes the edit back.";
}

} // namespace

void JournaledWrite::writeData(File& data, Plan& plan, std::vector<bool>& rangeWritten, std::string& failure) const
{
    bool anyWritten = false;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        const auto& [offset, p] = plan.ranges[i];
        try {
            if (!plan.held[i] && !plan.unchanged[i]) {
                anyWritten = true; // a write that fails half way may still have changed bytes
                data.writeAt(offset, p->bytes.data(), p->bytes.size());
            }
            rangeWritten[i] = true;
        } catch (const Error& error) {
            if (failure.empty())
                failure = partlyWritten(dataFile_, p->name, error, dataFile_);
        }
        step(JournalStep::RangeWritten, i);
    }
    // Appended ranges have grown the file already; the length is set after
    // them, so that a shorter file is cut only once its ranges are written.
    if (plan.newLength != plan.oldLength && failure.empty()) {
        anyWritten = true;
        std::error_code ec;
        fs::resize_file(dataFile_, uint64_t(plan.newLength), ec);
        if (ec)
            failure = partlyWritten(dataFile_, "its new length of " + std::to_string(plan.newLength) + " bytes",
                                    std::runtime_error(ec.message()), dataFile_);
        step(JournalStep::LengthSet, 0);
    }
    if (anyWritten)
        data.sync();
    step(JournalStep::DataSynced, 0);
}

void JournaledWrite::writeCompanions(Plan& plan) const
{
    bool anyWritten = false;
    for (size_t i = 0; i < companions_.size(); ++i) {
        const Companion& c = companions_[i];
        if (!plan.companionUnchanged[i]) {
            anyWritten = true;
            try {
                File companion(c.file, File::Mode::ReadWrite);
                companion.writeAt(c.offset, c.bytes.data(), c.bytes.size());
                companion.sync();
            } catch (const Error& error) {
                throw Error(partlyWritten(c.file, c.name, error, dataFile_));
            }
        }
        step(JournalStep::CompanionWritten, i);
    }
    if (anyWritten)
        step(JournalStep::CompanionSynced, 0);
}

CommitResult JournaledWrite::commit()
{
    Plan plan;
    plan.ranges = ranges();
    std::vector<bool> rangeWritten(plan.ranges.size(), false);
    if (plan.ranges.empty() && companions_.empty() && !length_)
        return perAdd(plan.ranges, rangeWritten);
    const EditLock lock(dataFile_);
    File data(dataFile_, File::Mode::ReadWrite);
    if (check_)
        check_(data);
    plan.oldLength = data.size();
    plan.newLength = plan.oldLength;
    for (const auto& [offset, p] : plan.ranges)
        plan.newLength = std::max(plan.newLength, offset + int64_t(p->bytes.size()));
    if (length_)
        plan.newLength = *length_;
    checkBounds(plan);
    plan.held.assign(plan.ranges.size(), false);
    plan.unchanged.assign(plan.ranges.size(), false);
    if (findNothingToDo(data, plan)) {
        CommitResult result = perAdd(plan.ranges, std::vector<bool>(plan.ranges.size(), true));
        result.alreadyInPlace = true;
        return result;
    }

    journalRecord(data, plan);
    step(JournalStep::RecordSynced, 0);
    std::string failure;
    writeData(data, plan, rangeWritten, failure);
    // A directory row is written only once every byte it may point at is
    // on disk; an edit with a failed write stays unmarked, so undo treats it
    // as an interrupted one and checks every range as it finds it.
    if (failure.empty()) {
        writeCompanions(plan);
        writeCompletionMark(*plan.journal, plan.number);
        // Handed to the system, not waited for: an edit whose mark a crash
        // loses is undone exactly as a marked one, so the wait would buy
        // nothing but time.
        plan.journal->flush();
    }
    CommitResult result = perAdd(plan.ranges, rangeWritten);
    result.failure = std::move(failure);
    return result;
}

} // namespace tr
