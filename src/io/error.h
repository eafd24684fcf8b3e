#pragma once
// Every failure a user can meet travels as a tr::Error whose what() is the
// message the user is shown, word for word. Layers that need to tell
// failures apart derive their own kinds from it: the file layer below, the
// container its exception classes. A caller catches a kind when it reacts to
// it; everything else reaches the window's command wrapper, which shows the
// message.
#include <stdexcept>
#include <string>

namespace tr {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened (missing, a folder, no permission).
class CannotOpenError : public Error {
public:
    explicit CannotOpenError(const std::string& path) : Error("Cannot open file " + path) {}
    CannotOpenError(const std::string& path, const std::string& why) : Error("Cannot open file " + path + ": " + why) {}
};

// A read found fewer bytes than it needed: the file or stream ends early.
class ReadPastEndError : public Error {
public:
    ReadPastEndError() : Error("Stream read error") {}
};

// A seek to a position the file cannot have (negative, or refused).
class SeekError : public Error {
public:
    SeekError() : Error("Stream seek error") {}
};

// A write or flush did not reach the file (disk full, device gone). The
// message stays the stream's; systemError keeps the system's reason (an
// errno value, 0 when none is known) for callers that name the file.
class WriteFailedError : public Error {
public:
    explicit WriteFailedError(int systemError = 0) : Error("Stream write error"), systemError_(systemError) {}
    // A failure whose message says more than the stream's (a full disk,
    // naming the file).
    WriteFailedError(int systemError, const std::string& message) : Error(message), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

// True when a system error means the disk (or the user's quota on it) has
// no room left.
bool isDiskFull(int systemError);

// The message of a full disk: "Not enough space on the disk to write PATH".
std::string diskFullText(const std::string& path);

// "PATH: reason" for a failure of a file layer call, with the system's
// reason when the failure carries one.
std::string failureText(const std::string& path, const std::exception& error);

// The file layer's two most common messages, raised where a reader detects
// the condition itself.
[[noreturn]] inline void throwCannotOpen(const std::string& path) { throw CannotOpenError(path); }
[[noreturn]] inline void throwReadError() { throw ReadPastEndError(); }

} // namespace tr
