#pragma once
// What a patch run tells the outside: lines for the log and the position
// of a progress bar. The window shows them in its memo and bar, the
// headless --apply prints the lines, the tests record both.
#include <string>

namespace tr {

class PatchReporter {
public:
    virtual ~PatchReporter() = default;
    // A new last line of the log.
    virtual void logLine(const std::string& line) = 0;
    // Text added to the end of the last line (" - OK!" after a write).
    virtual void appendToLastLine(const std::string& text) = 0;
    // The bar runs from 0 to maximum; position within that range.
    virtual void setProgressRange(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
};

} // namespace tr
