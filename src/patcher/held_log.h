#pragma once
// The log of one target while its writes are still queued. A run journals
// and writes all of a target's textures at once, when the target ends
// (TargetWriter::finish), yet its log must read as if each texture were
// written at its own item: "Check OK, Injecting ..." and " - OK!" behind it
// exactly when that texture's bytes reached the file. So the lines and bar
// positions of a target are held here in order, with a mark where each
// write's outcome belongs, and passed on once the outcomes are known.
#include "patcher/patch_reporter.h"

#include <string>
#include <vector>

namespace tr {

class HeldLog : public PatchReporter {
public:
    void logLine(const std::string& line) override { events_.push_back({Kind::Line, line, 0, false}); }
    void appendToLastLine(const std::string& text) override { events_.push_back({Kind::Append, text, 0, false}); }
    void setProgressRange(int maximum) override { events_.push_back({Kind::Range, {}, size_t(maximum), false}); }
    void setProgressPosition(int position) override
    {
        events_.push_back({Kind::Position, {}, size_t(position), false});
    }

    // Where the outcome of the target's write number `write` goes: " - OK!"
    // on the last line when it was written, else failedLine as a new line.
    // A line that says itself that the texture holds its bytes already
    // (inPlace) gets nothing appended.
    void writeOutcome(size_t write, std::string failedLine, bool inPlace = false)
    {
        events_.push_back({Kind::Write, std::move(failedLine), write, inPlace});
    }

    // Passes everything held on to out, in order, and forgets it. written
    // holds each write's outcome; a write it does not cover (the journal
    // refused the whole edit) leaves its line as it was. Returns the
    // number of writes that reached the file.
    int release(PatchReporter& out, const std::vector<bool>& written, const std::string& okText);

    bool empty() const { return events_.empty(); }

private:
    enum class Kind { Line, Append, Range, Position, Write };
    struct Event {
        Kind kind;
        std::string text;
        size_t number; // range, position, or write number
        bool inPlace;  // a write whose line needs no " - OK!"
    };
    std::vector<Event> events_;
};

inline int HeldLog::release(PatchReporter& out, const std::vector<bool>& written, const std::string& okText)
{
    std::vector<Event> events = std::move(events_);
    events_.clear();
    int ok = 0;
    for (const Event& e : events) {
        switch (e.kind) {
        case Kind::Line: out.logLine(e.text); break;
        case Kind::Append: out.appendToLastLine(e.text); break;
        case Kind::Range: out.setProgressRange(int(e.number)); break;
        case Kind::Position: out.setProgressPosition(int(e.number)); break;
        case Kind::Write:
            if (e.number < written.size() && written[e.number]) {
                if (!e.inPlace)
                    out.appendToLastLine(okText);
                ++ok;
            } else if (e.number < written.size()) {
                out.logLine(e.text);
            }
            break;
        }
    }
    return ok;
}

} // namespace tr
