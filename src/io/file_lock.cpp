#include "io/file_lock.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tr {

namespace {

// The files this thread holds locks on, how often it took each and whether
// as their writer: a second flock through a new descriptor would wait for
// the thread itself.
struct Held {
    int count = 0;
    bool writer = false;
};

std::map<std::pair<unsigned long long, unsigned long long>, Held>& heldByThisThread()
{
    thread_local std::map<std::pair<unsigned long long, unsigned long long>, Held> held;
    return held;
}

constexpr std::chrono::milliseconds RetryEvery{50};
constexpr long long LongestWaitMs = 600000;

} // namespace

std::chrono::milliseconds lockWaitFromText(const char* text)
{
    if (!text || !*text)
        return EditLockWait;
    long long ms = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return EditLockWait;
        ms = ms * 10 + (*c - '0');
        if (ms > LongestWaitMs)
            return EditLockWait;
    }
    return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds editLockWait()
{
    static const std::chrono::milliseconds wait = lockWaitFromText(std::getenv("TR_LOCK_WAIT_MS"));
    return wait;
}

#ifndef _WIN32

EditLock::EditLock(const std::filesystem::path& file, std::chrono::milliseconds wait)
    : EditLock(file, wait, Sharing::Exclusive)
{
}

EditLock::EditLock(const std::filesystem::path& file, std::chrono::milliseconds wait, Sharing sharing)
{
    const bool writer = sharing == Sharing::Exclusive;
    // O_NONBLOCK: a FIFO in the data file's place must not hold the command
    // up in open() before anything could say what it is.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throwCannotOpen(file.string());
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        throwCannotOpen(file.string());
    }
    device_ = static_cast<unsigned long long>(status.st_dev);
    inode_ = static_cast<unsigned long long>(status.st_ino);
    Held& held = heldByThisThread()[{device_, inode_}];
    if (held.count > 0) {
        if (writer && !held.writer) {
            ::close(fd);
            throw std::logic_error("a writer's lock asked for under a reader's lock on " + file.string());
        }
        ++held.count;
        ::close(fd);
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, (writer ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            // Only readers share: a reader's lock that can be had now means
            // no writer holds the file, so readers are what blocked.
            const bool readersHold = writer && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
            ::close(fd);
            heldByThisThread().erase({device_, inode_});
            throw FileBusyError(file.string(),
                                writer ? FileBusyError::Waiting::ToWrite : FileBusyError::Waiting::ToRead,
                                readersHold ? FileBusyError::Holder::Reader : FileBusyError::Holder::Writer);
        }
        std::this_thread::sleep_for(RetryEvery);
    }
    fd_ = fd;
    held = {1, writer};
}

EditLock::~EditLock()
{
    auto& held = heldByThisThread();
    const auto it = held.find({device_, inode_});
    if (it != held.end() && --it->second.count == 0)
        held.erase(it);
    if (fd_ >= 0)
        ::close(fd_); // closing the only descriptor that holds it lets go
}

#else

// Windows refuses a second writer by its own sharing rules.
EditLock::EditLock(const std::filesystem::path&, std::chrono::milliseconds) {}
EditLock::EditLock(const std::filesystem::path&, std::chrono::milliseconds, Sharing) {}
EditLock::~EditLock() = default;

#endif

} // namespace tr
