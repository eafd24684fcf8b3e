// The ordered pool: whatever thread makes an item and whenever it is done,
// the caller takes the items in order, sees the first failure at its item
// after every item before it, stops the work when it cancels, and never
// holds more made-but-untaken weight than the backlog allows.
#include "io/ordered_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tr {
namespace {

struct Case {
    const char* what;
    int threads;
    int64_t backlog;
    size_t items;
    int64_t heavy = 1;        // the weight of every third item; the others weigh 1
    int failAt = -1;          // the item whose making raises
    bool failInBegin = false; // raised by begin instead of produce
    int cancelAfter = -1;     // items taken before the caller cancels
    bool firstWaitsForSecond = false; // item 0 is done only once item 1 is
};

struct Outcome {
    std::vector<int> taken;   // results handed over, in the order taken
    std::string error;        // what the take after them raised
    std::vector<int> begun;   // items in the order begin saw them
    int64_t mostHeld = 0;     // the most weight begun and not yet taken
    bool secondFirst = false; // item 1 was done before item 0
    std::set<int> workers;
    bool otherThread = false; // some item was made off the caller's thread
};

Outcome run(const Case& c)
{
    Outcome out;
    std::vector<int> results(c.items, -1);
    std::mutex mutex; // the test's own bookkeeping
    std::condition_variable secondDone;
    bool second = false;
    int64_t held = 0;
    std::vector<int> finished;
    const std::thread::id caller = std::this_thread::get_id();
    const auto weight = [&](size_t k) { return k % 3 == 2 ? c.heavy : int64_t(1); };

    OrderedWork::Plan plan;
    plan.items = c.items;
    plan.threads = c.threads;
    plan.backlog = c.backlog;
    plan.weight = weight;
    plan.begin = [&](size_t k) {
        std::lock_guard lock(mutex);
        out.begun.push_back(int(k));
        held += weight(k);
        out.mostHeld = std::max(out.mostHeld, held);
        if (c.failInBegin && int(k) == c.failAt)
            throw Error("item " + std::to_string(k) + " failed");
    };
    plan.produce = [&](size_t k, int worker) {
        if (c.firstWaitsForSecond && k == 0) {
            std::unique_lock lock(mutex);
            secondDone.wait(lock, [&] { return second; });
        }
        if (!c.failInBegin && int(k) == c.failAt)
            throw Error("item " + std::to_string(k) + " failed");
        results[k] = int(k * k);
        std::lock_guard lock(mutex);
        out.workers.insert(worker);
        out.otherThread = out.otherThread || std::this_thread::get_id() != caller;
        finished.push_back(int(k));
        if (k == 1) {
            second = true;
            secondDone.notify_all();
        }
    };
    {
        OrderedWork work(std::move(plan));
        try {
            for (size_t k = 0; k < c.items; ++k) {
                if (int(k) == c.cancelAfter)
                    work.cancel();
                work.take(k);
                out.taken.push_back(results[k]);
                std::lock_guard lock(mutex);
                held -= weight(k);
            }
        } catch (const Error& error) {
            out.error = error.what();
        }
    }
    const auto first = std::find(finished.begin(), finished.end(), 0);
    out.secondFirst = first != finished.end() && std::find(finished.begin(), first, 1) != first;
    return out;
}

TEST(OrderedWork, HandsOverInOrderStopsAtTheFirstFailureAndKeepsToItsBacklog)
{
    const std::vector<Case> cases = {
        {"one thread, the caller's", 1, 4, 50},
        {"items done out of order", 4, 8, 60, 1, -1, false, -1, true},
        {"two threads, room for one item", 2, 1, 40},
        {"many threads, a small backlog", 8, 3, 200},
        {"heavy items beyond the backlog go one at a time", 4, 5, 60, 9},
        {"produce fails at item 7", 4, 4, 200, 1, 7},
        {"begin fails at item 0", 3, 4, 50, 1, 0, true},
        {"the one thread fails at item 5", 1, 4, 20, 1, 5},
        {"the caller cancels after 10 items", 4, 4, 200, 1, -1, false, 10},
        {"nothing to do", 4, 4, 0},
    };
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 5; ++repeat) { // the threads meet the items in another order each time
            const Outcome out = run(c);
            const int stop = c.failAt >= 0 ? c.failAt : c.cancelAfter >= 0 ? c.cancelAfter : int(c.items);
            std::vector<int> expected;
            for (int k = 0; k < stop; ++k)
                expected.push_back(k * k);
            EXPECT_EQ(out.taken, expected) << c.what;
            const std::string error = c.failAt >= 0        ? "item " + std::to_string(c.failAt) + " failed"
                                      : c.cancelAfter >= 0 ? WorkCancelled().what()
                                                           : "";
            EXPECT_EQ(out.error, error) << c.what;
            // Begun in order, no further than the backlog lets the threads
            // run ahead of the last item taken.
            for (size_t i = 0; i < out.begun.size(); ++i)
                ASSERT_EQ(out.begun[i], int(i)) << c.what;
            EXPECT_LE(out.mostHeld, std::max(c.backlog, c.heavy) + c.heavy) << c.what; // the item just taken may still count here
            if (c.failAt >= 0 || c.cancelAfter >= 0) {
                EXPECT_LE(int(out.begun.size()), stop + 1 + int(c.backlog)) << c.what;
            }
            if (c.threads == 1) {
                EXPECT_FALSE(out.otherThread) << c.what;
                EXPECT_TRUE(out.workers.empty() || out.workers == std::set<int>{0}) << c.what;
            }
            if (c.firstWaitsForSecond) {
                EXPECT_TRUE(out.secondFirst) << c.what;
            }
            for (int worker : out.workers) {
                EXPECT_TRUE(worker >= 0 && worker < std::max(1, c.threads)) << c.what;
            }
        }
    }
}

// Items are taken in order only, and nothing after a failure: taking on
// raises the failure again instead of waiting for an item nobody starts.
TEST(OrderedWork, TakesInOrderAndNothingPastAFailure)
{
    OrderedWork::Plan plan;
    plan.items = 4;
    plan.threads = 2;
    plan.produce = [](size_t k, int) {
        if (k == 1)
            throw Error("item 1 failed");
    };
    OrderedWork work(std::move(plan));
    EXPECT_THROW(work.take(1), std::logic_error);
    work.take(0);
    EXPECT_THROW(work.take(0), std::logic_error);
    for (size_t k = 1; k < 4; ++k) {
        try {
            work.take(k);
            ADD_FAILURE() << "item " << k << " handed over";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), "item 1 failed");
        }
    }
}

// Counts the outcomes alive, so the test sees what the work gives back.
struct Counted {
    explicit Counted(size_t place, std::atomic<int>& alive) : place(place), alive(&alive, [](std::atomic<int>* a) { --*a; })
    {
        ++alive;
    }
    size_t place;
    std::shared_ptr<std::atomic<int>> alive;
};

TEST(OrderedOutcomes, ComeInOrderAFailureAtItsPlaceAndNothingKeptBeyondAStop)
{
    constexpr size_t Count = 200, Failing = 57, StopAfter = 120;
    for (const size_t workers : {size_t(1), size_t(4)}) {
        for (const size_t ahead : {size_t(1), size_t(8)}) {
            std::atomic<int> alive{0};
            std::atomic<size_t> furthest{0};
            {
                OrderedOutcomes<Counted> work(Count, workers, ahead, [&](size_t place, size_t worker) {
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

// Later items of each run of eight are quicker, so with several workers
// they are made first: 200 us apart, well beyond how late a sleep wakes,
// and a run as long as the most workers here make at once. The runs begin
// anew so that the sleeps of a batch add up to a few milliseconds, not a
// tenth of a second.
constexpr size_t QuickerRun = 8;

std::string madeSlowlyFirst(size_t i)
{
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (QuickerRun - i % QuickerRun)));
    return "item " + std::to_string(i);
}

TEST(RunOrdered, TakesEveryResultInOrderStopsWhereAskedAndRaisesAtItsPlace)
{
    constexpr size_t Count = 40;
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<std::string> taken;
        const size_t all = runOrdered(Count, threads, [&](size_t i) { return madeSlowlyFirst(i); },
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
                return madeSlowlyFirst(i);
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
                             return madeSlowlyFirst(i);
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
