#pragma once
// Work of independent scenes computed on a few threads, handed back in the
// scenes' order for the test's own thread to check. A scene's work must read
// only what no other scene writes; then how the threads interleave, on
// however few processors, changes when a result is ready but never the
// result, and every assertion still runs, in order, on the test's thread.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace tr::test {

constexpr unsigned SceneWorkers = 4; // threads: enough for a few processors, few enough to add no memory to speak of

// work(i) for every i below count; an exception a scene raised is raised
// again here (the first scene's in order).
template <typename Work>
auto computeScenes(size_t count, Work work) -> std::vector<decltype(work(size_t(0)))>
{
    using Result = decltype(work(size_t(0)));
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> errors(count);
    std::atomic<size_t> next{0};
    {
        std::vector<std::jthread> workers;
        for (unsigned w = 0; w < std::min<size_t>(SceneWorkers, count); ++w)
            workers.emplace_back([&] {
                for (size_t i; (i = next++) < count;) {
                    try {
                        results[i].emplace(work(i));
                    } catch (...) {
                        errors[i] = std::current_exception();
                    }
                }
            });
    }
    std::vector<Result> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (errors[i])
            std::rethrow_exception(errors[i]);
        out.push_back(std::move(*results[i]));
    }
    return out;
}

} // namespace tr::test
