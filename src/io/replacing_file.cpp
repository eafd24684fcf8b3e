#include "io/replacing_file.h"

#include "io/error.h"
#include "io/text.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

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

void writeFileOnce(const fs::path& target, const void* data, size_t size) { StagedFile(target, data, size).place(); }

namespace {

[[noreturn]] void throwCannotWrite(const fs::path& target, int systemError)
{
    throw Error("Cannot write " + target.string() + ": " + std::error_code(systemError, std::generic_category()).message());
}

} // namespace

StagedFile::StagedFile(const fs::path& target, const void* data, size_t size) : target_(target)
{
#ifndef _WIN32
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        fs::path temporary = target;
        temporary += ".";
        temporary += uniqueSuffix();
        temporary += ".part";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throwCannotOpen(target.string());
        }
        // Held until the rename, so another run's sweep leaves this file alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t left = size;
        while (left > 0) {
            const ssize_t wrote = ::write(fd, bytes, left);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                break;
            bytes += wrote;
            left -= size_t(wrote);
        }
        if (left > 0) {
            const int writeError = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throwCannotWrite(target, writeError);
        }
        temporary_ = std::move(temporary);
        descriptor_ = fd;
        return;
    }
    throwCannotOpen(target.string());
#else
    const auto* bytes = static_cast<const uint8_t*>(data);
    bytes_.assign(bytes, bytes + size);
    temporary_ = target;
#endif
}

StagedFile::~StagedFile() { discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})),
      descriptor_(std::exchange(other.descriptor_, -1))
{
#ifdef _WIN32
    bytes_ = std::move(other.bytes_);
#endif
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept
{
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        descriptor_ = std::exchange(other.descriptor_, -1);
#ifdef _WIN32
        bytes_ = std::move(other.bytes_);
#endif
    }
    return *this;
}

void StagedFile::discard() noexcept
{
#ifndef _WIN32
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    if (descriptor_ >= 0)
        ::close(descriptor_);
#endif
    temporary_.clear();
    descriptor_ = -1;
}

void StagedFile::place()
{
    if (temporary_.empty())
        throw std::logic_error("StagedFile::place() on a file placed or given up");
#ifndef _WIN32
    // A write the system kept back may only fail now, at the close.
    const int closed = ::close(std::exchange(descriptor_, -1));
    if (closed != 0) {
        const int closeError = errno;
        discard();
        throwCannotWrite(target_, closeError);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int renameError = errno;
        discard();
        throwCannotWrite(target_, renameError);
    }
    temporary_.clear();
#else
    temporary_.clear();
    replaceWholeFile(target_, bytes_.data(), bytes_.size());
    bytes_.clear();
#endif
}

void removeLeftoverTemporaries(const fs::path& folder, const std::set<std::string>& names)
{
#ifndef _WIN32
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path found = it->path();
        const std::string name = found.filename().string();
        const size_t tail = name.size() > 5 ? name.rfind('.', name.size() - 6) : std::string::npos;
        if (tail == std::string::npos || !names.count(name.substr(0, tail)) ||
            !isTemporaryOf(name, name.substr(0, tail)))
            continue;
        const int fd = lockedIfStill(found, false);
        if (fd < 0)
            continue;
        ::unlink(found.c_str());
        ::close(fd);
    }
#else
    (void)folder;
    (void)names;
#endif
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

namespace {

// The journal's name beside its data file (journal/edit_journal.h).
constexpr std::string_view JournalSuffix = ".undo";

// The folder of path, absolute (from folder when relative) and lexically normal.
fs::path normalFolderFrom(const fs::path& folder, const fs::path& path)
{
    fs::path absolute = path.is_absolute() || path.empty() ? path : folder / path;
    absolute = absolute.lexically_normal();
    if (absolute.filename().empty() && absolute.has_parent_path())
        absolute = absolute.parent_path();
    return absolute.parent_path();
}

fs::path normalFolderOf(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    absolute = absolute.lexically_normal();
    if (absolute.filename().empty() && absolute.has_parent_path())
        absolute = absolute.parent_path();
    return absolute.parent_path();
}

bool identityOf(const fs::path& path, unsigned long long& device, unsigned long long& inode)
{
#ifndef _WIN32
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    device = static_cast<unsigned long long>(status.st_dev);
    inode = static_cast<unsigned long long>(status.st_ino);
    return true;
#else
    (void)path;
    (void)device;
    (void)inode;
    return false;
#endif
}

// The file beside path whose name is path's stem with extension, in any
// letter case (archives copied from Windows carry GTA3.DIR beside gta3.img).
fs::path siblingWithExtension(const fs::path& path, std::string_view extension)
{
    fs::path plain = path;
    plain.replace_extension(std::string(extension));
    std::error_code ec;
    if (fs::exists(plain, ec))
        return plain;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string wanted = toLowerAscii(plain.filename().string());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (toLowerAscii(it->path().filename().string()) == wanted)
            return it->path();
    return plain;
}

} // namespace

GameFiles::GameFiles(const fs::path& source)
{
    add(source, "the file this command reads from");
    fs::path journal = source;
    journal += JournalSuffix;
    add(journal, "the undo journal of " + source.string());
    const std::string extension = toLowerAscii(source.extension().string());
    if (extension == ".img" || extension == ".dir") {
        const fs::path other = siblingWithExtension(source, extension == ".img" ? ".dir" : ".img");
        add(other, extension == ".img" ? "the directory of the archive " + source.string()
                                       : "the data file of the archive " + source.string());
        fs::path otherJournal = other;
        otherJournal += JournalSuffix;
        add(otherJournal, "the undo journal of " + other.string());
    }
}

void GameFiles::add(const fs::path& path, std::string what)
{
    Protected file;
    file.folder = normalFolderOf(path);
    file.name = toLowerAscii(path.filename().string());
    file.what = std::move(what);
    file.exists = identityOf(path, file.device, file.inode);
    files_.push_back(std::move(file));
}

void GameFiles::refuse(const fs::path& target) const
{
    unsigned long long device = 0, inode = 0;
    const bool exists = identityOf(target, device, inode);
    refuse(target, exists, device, inode);
}

void GameFiles::refuse(const fs::path& target, bool exists, unsigned long long device, unsigned long long inode) const
{
    refuse(target, normalFolderOf(target), exists, device, inode);
}

void GameFiles::refuse(const fs::path& target, const fs::path& folder, bool exists, unsigned long long device,
                       unsigned long long inode) const
{
    const std::string name = toLowerAscii(target.filename().string());
    for (const Protected& file : files_) {
        const bool same = (exists && file.exists && device == file.device && inode == file.inode) ||
                          (name == file.name && folder == file.folder);
        if (same)
            throw Error(target.string() + " is " + file.what + "; choose another name");
    }
}

void refuseToOverwriteSource(const fs::path& output, const fs::path& source)
{
    GameFiles(source).refuse(output);
}

ExportTargets::ExportTargets(const fs::path& source) : game_(source)
{
    std::error_code ec;
    workingFolder_ = fs::current_path(ec);
}

// A batch names thousands of files: the working folder is asked once, and
// the name a claim found is kept for the wrote() that follows it.
const std::string& ExportTargets::normalNameOf(const fs::path& target)
{
    if (target.native() != lastTarget_) {
        const fs::path folder = workingFolder_.empty() ? normalFolderOf(target) : normalFolderFrom(workingFolder_, target);
        lastTarget_ = target.native();
        lastFolder_ = folder;
        lastName_ = (folder / target.filename()).native();
    }
    return lastName_;
}

void ExportTargets::claim(const fs::path& target)
{
    unsigned long long device = 0, inode = 0;
    const bool exists = identityOf(target, device, inode);
    const std::string& name = normalNameOf(target);
    game_.refuse(target, lastFolder_, exists, device, inode);
    if (names_.count(name) || (exists && files_.count({device, inode})))
        throw Error(target.string() + " was written already by this command, from another name; nothing was "
                                      "written over it");
}

void ExportTargets::wrote(const fs::path& target)
{
    names_.insert(normalNameOf(target));
    unsigned long long device = 0, inode = 0;
    if (identityOf(target, device, inode))
        files_.insert({device, inode});
}

} // namespace tr
