#include "io/replacing_file.h"

#include "io/error.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tr {

namespace {

namespace fs = std::filesystem;

// Temporary names: "<target>.<process-unique number>.part", taken with an
// exclusive create so two commands (or two programs) never share one, and
// locked by their writer for as long as it lives.
constexpr int NameAttempts = 100;

std::string uniqueSuffix()
{
    static std::atomic<uint64_t> counter{0};
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return std::to_string((now ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull)) % 1000000000ull);
}

// After a rename the folder's own entry must reach the disk too, or a crash
// could bring back the old name.
void syncFolder(const fs::path& folder) noexcept
{
#ifndef _WIN32
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

#ifndef _WIN32
// A descriptor of path holding an exclusive lock on the file, when the
// lock is free and path still names the file locked; else -1. wait: a
// fresh file of our own, whose lock only a sweep could hold for a moment.
int lockedIfStill(const fs::path& path, bool wait) noexcept
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened{}, named{};
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
        ::lstat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
#else
int lockedIfStill(const fs::path&, bool) noexcept { return 0; }
#endif

// "<target>.<digits>.part": a temporary file of this target's writers.
bool isTemporaryOf(const std::string& name, const std::string& target)
{
    const std::string tail = ".part";
    if (name.size() <= target.size() + 1 + tail.size() || name.compare(0, target.size(), target) != 0 ||
        name[target.size()] != '.' || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t i = target.size() + 1; i < name.size() - tail.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// Every writer holds a lock on its temporary file until it is renamed or
// removed, and the system drops the lock when the writer dies, however it
// dies. So a temporary file of this target whose lock is free was left by
// a run that was killed: it goes, before this run adds one of its own.
void removeLeftoversOf(const fs::path& target) noexcept
{
#ifndef _WIN32
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path found = it->path();
        if (!isTemporaryOf(found.filename().string(), name))
            continue;
        const int fd = lockedIfStill(found, false);
        if (fd < 0)
            continue; // a live writer's, or gone already
        ::unlink(found.c_str());
        ::close(fd);
    }
#else
    (void)target;
#endif
}

} // namespace

ReplacingFile::ReplacingFile(const fs::path& target, Access access) : target_(target)
{
    removeLeftoversOf(target);
    for (int attempt = 0; attempt < NameAttempts && !file_; ++attempt) {
        fs::path candidate = target;
        candidate += ".";
        candidate += uniqueSuffix();
        candidate += ".part";
        try {
            file_.emplace(candidate, File::Mode::CreateNew);
        } catch (const CannotOpenError&) {
            std::error_code ec;
            if (!fs::exists(candidate, ec))
                break; // not a name clash: the folder refuses new files
            continue;
        }
        // Another run's sweep may take the file between its creation and
        // the lock: then the name no longer leads to it, and a new one is
        // taken.
        lock_ = lockedIfStill(candidate, true);
        if (lock_ < 0) {
            file_.reset();
            continue;
        }
        temporary_ = candidate;
    }
    if (!file_)
        throwCannotOpen(target.string());
    if (access == Access::ByPath)
        file_.reset();
}

File& ReplacingFile::file()
{
    if (!file_)
        throw std::logic_error("ReplacingFile::file() on a file written by path");
    return *file_;
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_)
        discard();
}

void ReplacingFile::discard() noexcept
{
    file_.reset();
    std::error_code ec;
    if (!temporary_.empty())
        fs::remove(temporary_, ec);
    releaseLock();
}

void ReplacingFile::releaseLock() noexcept
{
#ifndef _WIN32
    if (lock_ >= 0)
        ::close(lock_);
#endif
    lock_ = -1;
}

void ReplacingFile::commit()
{
    try {
        if (!file_)
            file_.emplace(temporary_, File::Mode::ReadWrite);
        file_->sync();
    } catch (const Error&) {
        discard();
        throw;
    }
    file_.reset();
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec) {
        discard();
        throw Error("Cannot write " + target_.string() + ": " + ec.message());
    }
    committed_ = true;
    releaseLock();
    syncFolder(target_.parent_path());
}

void replaceWholeFile(const fs::path& target, const void* data, size_t size)
{
    ReplacingFile out(target);
    out.file().write(data, size);
    out.commit();
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

void refuseToOverwriteSource(const fs::path& output, const fs::path& source)
{
    if (isSameFile(output, source))
        throw Error(output.string() + " is the file this command reads from; choose another name");
}

} // namespace tr
