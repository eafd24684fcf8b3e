#pragma once
// The open target of a patch run: the data file whose texture records the
// mod overwrites in place. Every byte the patcher writes into a game file
// goes through writeAt here and nowhere else, so this class is the one
// place where a write can be checked, recorded or undone.
//
// A write never changes the file's length: bytes that would reach past the
// end are refused before anything is written. Each write is handed to the
// system before writeAt returns, so a failure shows at the item that caused
// it; finish() waits until the system has the bytes on the disk. Reads come
// from a view of the file's bytes that the caller keeps open for the
// writer's life (the target index's mapping), which shows what was written.
#include "io/file.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tr {

class TargetWriter {
public:
    // Opens the data file for reading and writing (CannotOpenError when it
    // is missing or not writable); view holds the file's bytes.
    TargetWriter(const std::filesystem::path& dataFile, std::span<const uint8_t> view);

    const std::filesystem::path& path() const { return file_.path(); }
    int64_t size() const { return size_; }

    // Exactly count bytes at offset (ReadPastEndError when the file ends
    // before).
    void readAt(int64_t offset, void* buffer, size_t count);

    // Writes bytes over the file at offset. Raises tr::Error and writes
    // nothing when they would reach past the file's end; WriteFailedError
    // when the system refuses them.
    void writeAt(int64_t offset, const std::vector<uint8_t>& bytes);

    // Puts everything written on the disk (WriteFailedError when it fails).
    void finish();

private:
    File file_;
    std::span<const uint8_t> view_;
    int64_t size_ = 0;
};

} // namespace tr
