#pragma once
// A file written anew under a chosen name without risking what is there.
//
// Commands that write a file (an extracted entry, a TGA, a mod) must not
// leave a cut-off file when they fail half way, nor empty a target that is
// the very file being read. So the bytes go to a temporary file in the
// target's folder (same file system, so the final move is one rename);
// commit() puts them on the disk and moves the file over the name.
// Until then a file of that name stays exactly as it was, and an object
// that goes away uncommitted, because an error is on its way, removes its
// temporary file. A run killed before it could do so leaves its temporary
// file unlocked (the writer's lock on it dies with it), and the next
// ReplacingFile of the same target removes it.
#include "io/file.h"

#include <filesystem>
#include <optional>

namespace tr {

class ReplacingFile {
public:
    // OpenFile: the temporary file stays open and file() writes to it.
    // ByPath: it is created empty and closed again, for a writer that opens
    // it by temporaryPath() itself, as often as it likes (the archive
    // component opens its archive for every entry it adds); file() is then
    // not available.
    enum class Access { OpenFile, ByPath };

    explicit ReplacingFile(const std::filesystem::path& target, Access access = Access::OpenFile);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    File& file(); // OpenFile only
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // Syncs the bytes to disk (a ByPath file is opened for that) and renames the temporary file to the target,
    // replacing it. Raises WriteFailedError when either step fails (the
    // temporary file is then removed and the target untouched).
    void commit();

private:
    void discard() noexcept;
    void releaseLock() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::optional<File> file_;
    bool committed_ = false;
    int lock_ = -1; // descriptor holding the temporary file's lock
};

// Writes bytes to target through a ReplacingFile.
void replaceWholeFile(const std::filesystem::path& target, const void* data, size_t size);

// True when both paths name one existing file (the same inode, whatever the
// spelling: "./a.img", a link, another letter case on a folding system).
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Raises tr::Error "<output> is the file this command reads from; choose
// another name" when output is source, so nothing is written over it.
void refuseToOverwriteSource(const std::filesystem::path& output, const std::filesystem::path& source);

} // namespace tr
