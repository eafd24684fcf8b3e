#pragma once
// The archive component's failures. Callers tell them apart by class (the
// container itself catches EUnableToCompress to fall back to storing); the
// user only ever sees what(), so every message is fixed text.
#include "io/error.h"

#include <string>

namespace tr {

class EInvalidHeader : public Error {
public:
    EInvalidHeader() : Error("Can't recognize compressed file header") {}
};

class EInvalidHeaderArchiveType : public Error {
public:
    EInvalidHeaderArchiveType() : Error("Archive type must be caMulti") {}
};

class EUnrecognizedCompressionMethod : public Error {
public:
    explicit EUnrecognizedCompressionMethod(const std::string& id)
        : Error("Unrecognized compression method: \"" + id + "\" in header")
    {
    }
};

class EUnableToCompress : public Error {
public:
    EUnableToCompress() : Error("Could not compress data, will store instead") {}
};

class EInsufficientDiskSpace : public Error {
public:
    // systemError: the write's reason (an errno value, 0 when not known),
    // so a caller that knows the archive's name can name the full disk.
    explicit EInsufficientDiskSpace(int systemError = 0)
        : Error("Disk protected or full during compression"), systemError_(systemError)
    {
    }
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

class EBadChecksum : public Error {
public:
    EBadChecksum() : Error("Bad checksum during expansion -- data may be invalid") {}
};

class EInvalidKey : public Error {
public:
    EInvalidKey() : Error("File locked -- valid key required") {}
};

class ELZHBadDecodeTable : public Error {
public:
    ELZHBadDecodeTable() : Error("Bad decode table in archive!") {}
};

} // namespace tr
