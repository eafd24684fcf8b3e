#pragma once
// Every failure a user can meet travels as a tr::Error whose what() is the
// message the user is shown, word for word. Libraries that need to tell
// failures apart (the container) derive their own classes from it.
#include <stdexcept>
#include <string>

namespace tr {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file layer's two messages. Kept here so every reader words them alike.
[[noreturn]] void throwCannotOpen(const std::string& path);
[[noreturn]] void throwReadError();

} // namespace tr
