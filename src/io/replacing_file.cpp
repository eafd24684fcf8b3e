#include "io/replacing_file.h"

#include "io/error.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tr {

namespace {

namespace fs = std::filesystem;

// Temporary names: "<target>.<process-unique number>.part", taken with an
// exclusive create so two commands (or two programs) never share one.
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

} // namespace

ReplacingFile::ReplacingFile(const fs::path& target, Access access) : target_(target)
{
    for (int attempt = 0; attempt < NameAttempts && !file_; ++attempt) {
        fs::path candidate = target;
        candidate += ".";
        candidate += uniqueSuffix();
        candidate += ".part";
        try {
            file_.emplace(candidate, File::Mode::CreateNew);
            temporary_ = candidate;
        } catch (const CannotOpenError&) {
            std::error_code ec;
            if (!fs::exists(candidate, ec))
                break; // not a name clash: the folder refuses new files
        }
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
