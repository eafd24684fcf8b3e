// Pieces made on workers come to the caller in their order, a piece's
// error at its own place, and a caller that stops early never sees the
// workers run far ahead, nor keeps what they made beyond its stop.
#include "io/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace tr {
namespace {

// Counts the outcomes alive, so the test sees what the work gives back.
struct Counted {
    explicit Counted(size_t place, std::atomic<int>& alive) : place(place), alive(&alive, [](std::atomic<int>* a) { --*a; })
    {
        ++alive;
    }
    size_t place;
    std::shared_ptr<std::atomic<int>> alive;
};

TEST(OrderedWork, GivesPiecesInOrderAndStopsWithoutKeepingWhatWasMadeAhead)
{
    constexpr size_t Count = 200, Failing = 57, StopAfter = 120;
    for (const size_t workers : {size_t(1), size_t(4)}) {
        for (const size_t ahead : {size_t(1), size_t(8)}) {
            std::atomic<int> alive{0};
            std::atomic<size_t> furthest{0};
            {
                OrderedWork<Counted> work(Count, workers, ahead, [&](size_t place, size_t worker) {
                    EXPECT_LT(worker, workers);
                    for (size_t seen = furthest; seen < place && !furthest.compare_exchange_weak(seen, place);)
                        ;
                    if (place == Failing)
                        throw std::runtime_error("piece " + std::to_string(place));
                    return Counted(place, alive);
                });
                for (size_t place = 0; place < StopAfter; ++place) {
                    if (place == Failing) {
                        try {
                            work.next();
                            ADD_FAILURE() << "no error at its place";
                        } catch (const std::runtime_error& e) {
                            EXPECT_STREQ(e.what(), "piece 57");
                        }
                        continue;
                    }
                    EXPECT_EQ(work.next().place, place) << workers << " workers, " << ahead << " ahead";
                }
            }
            EXPECT_EQ(alive, 0) << workers << " workers, " << ahead << " ahead";
            EXPECT_LT(furthest.load(), StopAfter + ahead) << workers << " workers, " << ahead << " ahead";
        }
    }
}

} // namespace
} // namespace tr
