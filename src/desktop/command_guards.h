#pragma once
// Every command of the editor's windows runs inside runCommand: an error
// ends the command, its message is shown in a message box, and the window
// carries on. What a command switched on for its length (hourglass cursor,
// DirLock/TXDLock, suspended table views) is held by the guards below, so it
// is switched off again however the command ends.
#include "table/record_table.h"

#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace tr {

// The hourglass for as long as the guard lives.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

// Sets a lock flag and clears it at the end (cleared, not restored: each
// setter releases its lock before it ends).
class LockGuard {
public:
    explicit LockGuard(bool& lock) : lock_(lock) { lock_ = true; }
    ~LockGuard() { lock_ = false; }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    bool& lock_;
};

// Keeps the views bound to a table from redrawing while it is filled or
// walked; they are brought up to date once at the end.
class TableSuspend {
public:
    explicit TableSuspend(RecordTable& table) : table_(table) { table_.disableControls(); }
    ~TableSuspend() { table_.enableControls(); }
    TableSuspend(const TableSuspend&) = delete;
    TableSuspend& operator=(const TableSuspend&) = delete;

private:
    RecordTable& table_;
};

// Runs a step at the end of a scope, also when an error leaves it. A step
// that fails itself while an error is already on its way is dropped.
template <class Step>
class AtScopeEnd {
public:
    explicit AtScopeEnd(Step step) : step_(std::move(step)) {}
    ~AtScopeEnd() noexcept(false)
    {
        if (std::uncaught_exceptions() > pending_) {
            try {
                step_();
            } catch (...) {
            }
        } else {
            step_();
        }
    }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    Step step_;
    int pending_ = std::uncaught_exceptions();
};

// The message of an error as the user reads it. Paths arrive as UTF-8,
// names from game files as single-byte text; both are shown legibly.
QString errorText(const std::exception& error);

// The top-level handler: runs one command and shows the message of any
// error it raises in a message box with the error icon over parent.
void runCommand(QWidget* parent, const std::function<void()>& command);

} // namespace tr
