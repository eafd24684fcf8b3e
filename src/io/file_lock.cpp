#include "io/file_lock.h"

#include <map>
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

// The files this thread holds locks on, and how often it took each: a
// second flock through a new descriptor would wait for the thread itself.
std::map<std::pair<unsigned long long, unsigned long long>, int>& heldByThisThread()
{
    thread_local std::map<std::pair<unsigned long long, unsigned long long>, int> held;
    return held;
}

constexpr std::chrono::milliseconds RetryEvery{50};

} // namespace

#ifndef _WIN32

EditLock::EditLock(const std::filesystem::path& file, std::chrono::milliseconds wait)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwCannotOpen(file.string());
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        throwCannotOpen(file.string());
    }
    device_ = static_cast<unsigned long long>(status.st_dev);
    inode_ = static_cast<unsigned long long>(status.st_ino);
    int& count = heldByThisThread()[{device_, inode_}];
    if (count > 0) {
        ++count;
        ::close(fd);
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::close(fd);
            heldByThisThread().erase({device_, inode_});
            throw FileBusyError(file.string());
        }
        std::this_thread::sleep_for(RetryEvery);
    }
    fd_ = fd;
    count = 1;
}

EditLock::~EditLock()
{
    auto& held = heldByThisThread();
    const auto it = held.find({device_, inode_});
    if (it != held.end() && --it->second == 0)
        held.erase(it);
    if (fd_ >= 0)
        ::close(fd_); // closing the only descriptor that holds it lets go
}

#else

// Windows refuses a second writer by its own sharing rules.
EditLock::EditLock(const std::filesystem::path&, std::chrono::milliseconds) {}
EditLock::~EditLock() = default;

#endif

} // namespace tr
