/*
 * Maps a whole file read-only in the constructor and unmaps it in the destructor, once for Windows
 * and once for POSIX. A constructor that throws gets no destructor call, so each failure path
 * releases by hand what was opened before it. An empty file leaves the data pointer null and the
 * size 0, and the destructors skip what was never set.
 */
#include "io/mapped_file.h"

#include "io/error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tr {

#ifdef _WIN32

MappedFile::MappedFile(const std::filesystem::path& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throwCannotOpen(path.string());
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        throwCannotOpen(path.string());
    }
    file_ = file;
    size_ = length.QuadPart;
    if (size_ == 0)
        return; // an empty file cannot be mapped, and needs no view
    // Zero for both size halves makes the mapping as long as the file is now.
    mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_)
        data_ = static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    // Catches both failures: without a mapping no view was tried, and data_ is still null.
    if (!data_) {
        if (mapping_)
            CloseHandle(mapping_);
        CloseHandle(file);
        throwCannotOpen(path.string());
    }
}

MappedFile::~MappedFile()
{
    if (data_)
        UnmapViewOfFile(data_);
    if (mapping_)
        CloseHandle(mapping_);
    if (file_)
        CloseHandle(file_);
}

#else

MappedFile::MappedFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwCannotOpen(path.string());
    struct stat status;
    // A folder or device can open too, but its st_size is no count of bytes to map.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throwCannotOpen(path.string());
    }
    size_ = int64_t(status.st_size);
    // mmap refuses a length of 0, so an empty file goes without a view.
    if (size_ > 0) {
        void* view = mmap(nullptr, size_t(size_), PROT_READ, MAP_SHARED, fd, 0);
        // mmap reports failure as MAP_FAILED, not null; data_ is set only after this check.
        if (view == MAP_FAILED) {
            ::close(fd);
            throwCannotOpen(path.string());
        }
        data_ = static_cast<const uint8_t*>(view);
    }
    // The mapping keeps the file's pages reachable without the descriptor.
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (data_)
        munmap(const_cast<uint8_t*>(data_), size_t(size_));
}

#endif

} // namespace tr
