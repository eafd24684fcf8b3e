#include "io/file.h"

#include "io/error.h"
#include "io/file_kind.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tr {

namespace {

// Why a file cannot be opened for writing when its mode or its file
// system forbids it.
const char* const ReadOnlyReason = "it is read-only";

const char* modeText(File::Mode mode)
{
    switch (mode) {
    case File::Mode::Read: return "rb";
    case File::Mode::ReadWrite: return "r+b";
    case File::Mode::Create: return "w+b";
    case File::Mode::CreateNew: return "w+bx";
    }
    return "rb";
}

std::FILE* openFile(const std::filesystem::path& path, File::Mode mode)
{
    const char* how = modeText(mode);
#ifdef _WIN32
    const std::string narrow(how);
    const std::wstring whow(narrow.begin(), narrow.end());
    return _wfopen(path.c_str(), whow.c_str());
#else
    return std::fopen(path.c_str(), how);
#endif
}

} // namespace

File::File(const std::filesystem::path& path, Mode mode) : path_(path), writable_(mode != Mode::Read)
{
#ifndef _WIN32
    // Opening a FIFO waits for a program on its other end, which may never
    // come: a game file, a picture or a list in its place is refused at once.
    // A folder opens fine with fopen on Linux and then fails every read;
    // it is refused at the door like Windows does.
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Fifo || kind == PathKind::Socket)
        throw CannotOpenError(path.string(), "it is " + describeNoFile(kind) + ", not a file");
    if (kind == PathKind::Folder)
        throwCannotOpen(path.string());
    // A file its owner marked read-only is refused for writing even where
    // the system would let this user write it (root): the mark is the
    // user's word that the file stays as it is.
    struct stat status {};
    if (mode == Mode::ReadWrite && ::stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw CannotOpenError(path.string(), ReadOnlyReason);
#endif
    file_ = openFile(path, mode);
    if (!file_) {
        if (writable_ && (errno == EACCES || errno == EROFS || errno == EPERM))
            throw CannotOpenError(path.string(), ReadOnlyReason);
        throwCannotOpen(path.string());
    }
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), file_(std::exchange(other.file_, nullptr)), writable_(other.writable_),
      readBuffer_(std::move(other.readBuffer_))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        file_ = std::exchange(other.file_, nullptr);
        writable_ = other.writable_;
        readBuffer_ = std::move(other.readBuffer_);
    }
    return *this;
}

void File::close() noexcept
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

int64_t File::size() const
{
    // Asked of the system rather than found by seeking to the end: the C
    // library fills its buffer from the last block when it seeks there,
    // which reads bytes nobody asked for and drops what was buffered.
    // Bytes written but still buffered count, so they go to the system first.
    if (writable_ && std::fflush(file_) != 0)
        throw writeFailure(errno);
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file_), &status) != 0)
        throwReadError();
#else
    struct stat status;
    if (fstat(fileno(file_), &status) != 0)
        throwReadError();
#endif
    return int64_t(status.st_size);
}

int64_t File::position() const { return ftello(file_); }

void File::seek(int64_t offset)
{
    if (offset < 0)
        throw SeekError();
    // A seek first writes out what is buffered: its failure on a file being
    // written is that write's (a full disk), not a bad position.
    if (writable_ && std::fflush(file_) != 0)
        throw writeFailure(errno);
    if (fseeko(file_, offset, SEEK_SET) != 0)
        throw SeekError();
}

WriteFailedError File::writeFailure(int systemError) const
{
    if (isDiskFull(systemError))
        return WriteFailedError(systemError, diskFullText(path_.string()));
    return WriteFailedError(systemError);
}

size_t File::readSome(void* buffer, size_t count)
{
    if (count == 0)
        return 0;
    return std::fread(buffer, 1, count, file_);
}

void File::read(void* buffer, size_t count)
{
    if (readSome(buffer, count) != count)
        throwReadError();
}

std::vector<uint8_t> File::readBytes(size_t count)
{
    // Never allocate more than the file can still deliver: a count taken
    // from a damaged header must fail as a short read, not as a huge buffer.
    const int64_t left = size() - position();
    if (left < 0 || count > uint64_t(left))
        throwReadError();
    std::vector<uint8_t> bytes(count);
    read(bytes.data(), count);
    return bytes;
}

uint8_t File::readU8()
{
    uint8_t b;
    read(&b, 1);
    return b;
}

uint16_t File::readU16()
{
    uint8_t b[2];
    read(b, 2);
    return getU16(b);
}

uint32_t File::readU32()
{
    uint8_t b[4];
    read(b, 4);
    return getU32(b);
}

int32_t File::readI32() { return int32_t(readU32()); }

void File::write(const void* buffer, size_t count)
{
    if (count && std::fwrite(buffer, 1, count, file_) != count)
        throw writeFailure(errno);
}

void File::bufferReads(size_t bytes)
{
    readBuffer_ = std::make_unique<char[]>(bytes);
    std::setvbuf(file_, readBuffer_.get(), _IOFBF, bytes);
}

void File::readAt(int64_t offset, void* buffer, size_t count)
{
    if (offset < 0)
        throw SeekError();
    // Bytes still buffered for writing must be in the file to be read back.
    if (writable_ && std::fflush(file_) != 0)
        throw writeFailure(errno);
#ifdef _WIN32
    const int64_t here = position();
    seek(offset);
    read(buffer, count);
    seek(here);
#else
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fileno(file_), out + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwReadError();
        done += size_t(n);
    }
#endif
}

void File::writeAt(int64_t offset, const void* buffer, size_t count)
{
    if (offset < 0)
        throw SeekError();
    if (std::fflush(file_) != 0)
        throw writeFailure(errno);
#ifdef _WIN32
    const int64_t here = position();
    seek(offset);
    write(buffer, count);
    flush();
    seek(here);
#else
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fileno(file_), in + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw writeFailure(errno);
        done += size_t(n);
    }
#endif
}

void File::writeU32(uint32_t value)
{
    uint8_t b[4];
    putU32(b, value);
    write(b, 4);
}

void File::flush()
{
    if (std::fflush(file_) != 0)
        throw writeFailure(errno);
}

void File::sync()
{
    flush();
#ifdef _WIN32
    const int failed = _commit(_fileno(file_));
#else
    const int failed = fsync(fileno(file_));
#endif
    if (failed != 0)
        throw writeFailure(errno);
}

bool isDiskFull(int systemError)
{
#ifdef EDQUOT
    if (systemError == EDQUOT)
        return true;
#endif
    return systemError == ENOSPC;
}

std::string diskFullText(const std::string& path) { return "Not enough space on the disk to write " + path; }

std::string failureText(const std::string& path, const std::exception& error)
{
    const auto* write = dynamic_cast<const WriteFailedError*>(&error);
    if (write && write->systemError() != 0)
        return path + ": " + std::strerror(write->systemError());
    return path + ": " + error.what();
}

std::vector<uint8_t> readWholeFile(const std::filesystem::path& path)
{
    File f(path, File::Mode::Read);
    return f.readBytes(size_t(f.size()));
}

void writeWholeFile(const std::filesystem::path& path, const void* data, size_t size)
{
    File f(path, File::Mode::Create);
    f.write(data, size);
    f.flush();
}

} // namespace tr
