// Work made on worker threads reaches the taker in order, whatever order
// the workers finish in; a stop and an exception take effect at the very
// item they would with one thread.
#include "io/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tr {
namespace {

// Later items are quicker, so with several workers they are made first.
std::string madeSlowlyFirst(size_t i, size_t count)
{
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (count - i)));
    return "item " + std::to_string(i);
}

TEST(OrderedWork, TakesEveryResultInOrderStopsWhereAskedAndRaisesAtItsPlace)
{
    constexpr size_t Count = 40;
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<std::string> taken;
        const size_t all = runOrdered(Count, threads, [&](size_t i) { return madeSlowlyFirst(i, Count); },
                                      [&](size_t i, std::string made) {
                                          EXPECT_EQ(i, taken.size());
                                          taken.push_back(std::move(made));
                                          return true;
                                      });
        EXPECT_EQ(all, Count);
        ASSERT_EQ(taken.size(), Count);
        EXPECT_EQ(taken.back(), "item 39");

        // A stop after the seventh: seven taken, no worker left running.
        std::atomic<size_t> started{0};
        size_t stoppedAt = 0;
        const size_t seven = runOrdered(
            Count, threads,
            [&](size_t i) {
                ++started;
                return madeSlowlyFirst(i, Count);
            },
            [&](size_t i, const std::string&) {
                stoppedAt = i + 1;
                return i + 1 < 7;
            });
        EXPECT_EQ(seven, 7u);
        EXPECT_EQ(stoppedAt, 7u);
        EXPECT_LE(started.load(), 7 + threads * OrderedWorkAheadPerThread);

        // Item 5 fails: items 0 to 4 are taken, then its error is raised.
        size_t before = 0;
        EXPECT_THROW(runOrdered(
                         Count, threads,
                         [&](size_t i) {
                             if (i == 5)
                                 throw std::runtime_error("item 5");
                             return madeSlowlyFirst(i, Count);
                         },
                         [&](size_t, const std::string&) {
                             ++before;
                             return true;
                         }),
                     std::runtime_error);
        EXPECT_EQ(before, 5u);
    }
}

} // namespace
} // namespace tr
