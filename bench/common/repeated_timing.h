#pragma once
// Timing a piece of work inside a benchmark program: once to warm the file
// cache and the allocator, then `repeats` times. The machine is shared, so
// the median shows the typical cost and the best what the code does when
// left alone.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

struct Timing {
    double median = 0; // in the Unit asked for
    double best = 0;
};

// Unit: std::milli for milliseconds, std::micro for microseconds.
template <typename Unit>
Timing timeRepeated(int repeats, const std::function<void()>& work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, Unit>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

} // namespace bench
