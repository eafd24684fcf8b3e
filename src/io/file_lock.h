#pragma once
// One writer per game file. Every command that changes a data file (an
// import, an undo, a patch run) holds an EditLock on it for the whole edit:
// the journal's append, the writes and the sync. Two programs writing the
// same file at once would each journal the bytes they read before the other
// wrote, and the journal would no longer describe the file; with the lock
// the second one waits a few seconds for the first to finish, and then
// stops before it has written anything.
//
// The lock is the system's advisory lock on the data file itself (flock),
// so it goes away with the process that held it, also when that process is
// killed. A thread that already holds the lock on a file takes it again
// without waiting (a patch run locks its target, and the journaled write
// inside it locks the same file).
#include "io/error.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace tr {

// Another program holds the lock for longer than a writer (or a reader)
// waits. holder says what that program does: a writer blocked by readers is
// told they read, not that they change the file.
class FileBusyError : public Error {
public:
    enum class Waiting { ToWrite, ToRead };
    enum class Holder { Writer, Reader };
    explicit FileBusyError(const std::string& path, Waiting who = Waiting::ToWrite, Holder holder = Holder::Writer)
        : Error(std::string("Another program is ") + (holder == Holder::Reader ? "reading " : "changing ") + path +
                " right now; try again when it has finished." + (who == Waiting::ToWrite ? " Nothing was written." : ""))
    {
    }
};

// How long a writer or reader waits for another holder to let go.
inline constexpr std::chrono::milliseconds EditLockWait{5000};

// The wait every lock takes unless it is given one: EditLockWait, or the
// milliseconds the environment variable TR_LOCK_WAIT_MS says (a decimal
// number up to ten minutes; anything else is ignored). It is read once, by
// the first lock a process takes. The test suite sets it short, so that its
// cases of a busy file do not each wait out five seconds.
std::chrono::milliseconds editLockWait();

// The wait a value of TR_LOCK_WAIT_MS asks for (nullptr: the variable is
// unset): what editLockWait() gives, parsed anew on every call.
std::chrono::milliseconds lockWaitFromText(const char* text);

class EditLock {
public:
    // Takes the lock, waiting up to wait for another holder to let go;
    // FileBusyError when it does not, CannotOpenError when the file cannot
    // be opened at all.
    explicit EditLock(const std::filesystem::path& file, std::chrono::milliseconds wait = editLockWait());
    ~EditLock();
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

private:
    friend class ReadLock;
    enum class Sharing { Exclusive, Shared };
    EditLock(const std::filesystem::path& file, std::chrono::milliseconds wait, Sharing sharing);

    int fd_ = -1;      // the descriptor the lock is held through; -1 when taken again
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

// A reader's share of the same lock: any number of readers hold it at
// once, none while a writer does. Commands that read texture bytes to show
// or save them hold it, so a half-written edit is never shown, exported or
// packed as if it were whole: a reader waits for the writer to finish, and
// after the same wait stops with FileBusyError. A thread that holds the
// writer's lock reads under it without waiting; a thread holding a reader's
// lock must not ask for the writer's (it would wait for itself).
class ReadLock {
public:
    explicit ReadLock(const std::filesystem::path& file, std::chrono::milliseconds wait = editLockWait())
        : lock_(file, wait, EditLock::Sharing::Shared)
    {
    }

private:
    EditLock lock_;
};

} // namespace tr
