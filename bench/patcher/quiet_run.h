// What both patch-run benchmarks need around a run: a reporter that prints
// nothing but counts the textures written (each " - OK!" is appended to the
// last line), and this process's processor time, which other programs on a
// busy machine do not change.
#pragma once

#include "patcher/patch_run.h"

#include <ctime>
#include <string>

namespace bench {

class CountingReporter : public tr::PatchReporter {
public:
    int written = 0;
    void logLine(const std::string&) override {}
    void appendToLastLine(const std::string&) override { ++written; }
    void setProgressRange(int) override {}
    void setProgressPosition(int) override {}
};

inline double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace bench
