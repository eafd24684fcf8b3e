#pragma once
// Work on a list of items done on several threads and handed over in the
// list's order.
//
// Items 0 to n-1 are made on up to T threads, the caller's among them, and
// taken by the caller one after the other, strictly in order. A caller
// that asks for an item not made yet does not sit idle: it makes the next
// item nobody has started, and waits only when there is none it may start.
// What is made but not yet taken is bounded by its weight (bytes an item
// claims, or 1 an item): a thread starts an item only while the weight
// of the items under way and waiting stays within the backlog, and one
// item always may start when nothing is held, so a single item heavier
// than the whole backlog still gets made. Memory thus stays bounded by
// what the caller lets the items claim, however far the threads could
// run ahead.
//
// The first failure stops new items: the items before it (all started
// already, as items start in order) are made and taken as usual, and
// taking the failed item raises its error. Results are the same whatever
// the number of threads and whichever thread makes an item, as long as
// making item k depends on k alone; `begin` is for what must happen in
// item order (reading the items' bytes from one file): it is called one
// item at a time, in order, as a thread takes the item up.
//
// Threads sleep on condition variables and are woken only when there is
// something for them: a finished item wakes the caller only when the
// caller waits for exactly that item; a taken item wakes one idle thread
// only when the backlog's room lets one start, and that one wakes the
// next only if another may start too. On a virtual machine a wake-up that
// finds nothing to do costs as much as a small item.
#include "io/error.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace tr {

// Raised by take() after the caller cancelled the work.
class WorkCancelled : public Error {
public:
    WorkCancelled() : Error("The work was cancelled") {}
};

class OrderedWork {
public:
    // Makes item `item` on the calling thread; `worker` is 0 for the
    // caller's thread and 1 to threads()-1 for the pool's (0 to threads()-1,
    // all the pool's, when the caller does not make items), so that a maker
    // can keep a coder per thread. Stores its result where the caller reads
    // it after take(item); raises to fail the item.
    using Produce = std::function<void(size_t item, int worker)>;
    // Called under the pool's lock, in item order, one at a time, as the
    // item is taken up, before its Produce. Raises to fail the item.
    using Begin = std::function<void(size_t item)>;
    // What an item weighs while it is under way or waiting to be taken.
    using Weight = std::function<int64_t(size_t item)>;

    struct Plan {
        size_t items = 0;
        int threads = 0;      // the caller's counted; 0: as many as the machine runs at once
        int64_t backlog = 16; // the most weight under way and waiting
        Weight weight;        // empty: every item weighs 1
        Begin begin;          // empty: nothing in order
        Produce produce;
        // false: the caller only takes, and `threads` threads of the pool
        // make every item. For a caller whose own work in order must not
        // wait behind a big item it took up meanwhile (naming the files of
        // an export while the pictures are made).
        bool callerMakes = true;
    };

    // Starts the pool's threads, which begin making items at once.
    explicit OrderedWork(Plan plan);
    // Cancels, then waits for the items under way.
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Waits until item `item` is made, making others meanwhile, and hands
    // it over: raises its failure, or WorkCancelled after cancel(). Items
    // are taken in order: 0, 1, 2, ...
    void take(size_t item);

    // No item starts any more; items under way are finished, then dropped.
    void cancel();

    // The threads that make items, the caller's counted.
    int threads() const { return threads_; }

    // The threads a plan asking for `asked` (0: the machine's) gets for
    // `items` items: never more than the items, one at least.
    static int threadsFor(int asked, size_t items);

private:
    bool startable() const; // under the lock
    // Takes up the next item under the lock, makes it without, and files
    // the outcome under the lock again.
    void makeNext(std::unique_lock<std::mutex>& lock, int worker);
    void work(int worker);

    Plan plan_;
    int threads_ = 1;
    std::vector<int64_t> weights_;
    std::vector<std::exception_ptr> failures_;
    std::vector<char> made_;
    std::mutex mutex_;
    std::condition_variable idle_;     // pool threads waiting for room or an item
    std::condition_variable waiting_;  // the caller waiting for its item
    size_t next_ = 0;                  // the next item to start
    size_t taken_ = 0;                 // items handed over
    int64_t held_ = 0;                 // weight of items started and not yet taken
    int idleThreads_ = 0;
    bool callerWaits_ = false;
    bool failed_ = false;
    size_t failedAt_ = 0;              // the first failed item, once failed_
    bool cancelled_ = false;
    std::vector<std::thread> pool_; // last: its threads start once the rest is set up
};

// Items that are values: make(place, worker) returns each item's outcome on
// `workers` threads of a pool, and next() hands them to the caller in
// order; at most `ahead` are under way or waiting. Unlike OrderedWork a
// failed item does not stop the others: its exception is raised by next()
// at its place and the items behind it still come (a batch notes the
// failure and goes on). Outcomes made but not taken are destroyed after
// the pool has stopped, so an outcome that owns something (a temporary
// file) gives it back in its destructor.
template <typename Outcome>
class OrderedOutcomes {
public:
    using Make = std::function<Outcome(size_t place, size_t worker)>;

    OrderedOutcomes(size_t count, size_t workers, size_t ahead, Make make)
        : slots_(count), make_(std::move(make)), work_(plan(count, workers, ahead))
    {
    }
    OrderedOutcomes(const OrderedOutcomes&) = delete;
    OrderedOutcomes& operator=(const OrderedOutcomes&) = delete;

    // The next outcome in order (0 first); raises what its making raised.
    // Called at most count times.
    Outcome next()
    {
        const size_t place = taken_++;
        work_.take(place);
        Slot slot = std::move(slots_[place]);
        slots_[place] = Slot{};
        if (slot.error)
            std::rethrow_exception(slot.error);
        return std::move(*slot.outcome);
    }

private:
    struct Slot {
        std::optional<Outcome> outcome;
        std::exception_ptr error;
    };

    OrderedWork::Plan plan(size_t count, size_t workers, size_t ahead)
    {
        OrderedWork::Plan p;
        p.items = count;
        p.threads = int(std::max<size_t>(workers, 1));
        p.backlog = int64_t(std::max<size_t>(ahead, 1));
        p.callerMakes = false;
        p.produce = [this](size_t item, int worker) {
            try {
                slots_[item].outcome.emplace(make_(item, size_t(worker)));
            } catch (...) {
                slots_[item].error = std::current_exception();
            }
        };
        return p;
    }

    std::vector<Slot> slots_; // first: destroyed after the pool has stopped
    Make make_;
    size_t taken_ = 0;
    OrderedWork work_;
};

// Items a worker of runOrdered may make ahead of the one being taken.
inline constexpr size_t OrderedWorkAheadPerThread = 4;

// Runs make(i) for each i of [0, count) on up to threads worker threads and
// hands each result to take(i, result) on the calling thread in the order
// of i. take returning false stops the batch there: no worker starts
// another item and what was made ahead is dropped. An exception of make is
// raised here at its item's place in the order, one of take at once; both
// after the workers have stopped. With one thread (or one item) all of it
// runs on the calling thread. Returns the items taken.
template <class Make, class Take>
size_t runOrdered(size_t count, unsigned threads, Make&& make, Take&& take)
{
    using Result = std::invoke_result_t<Make&, size_t>;
    const size_t workerCount = std::min<size_t>(threads == 0 ? 1 : threads, count);
    if (workerCount <= 1) {
        for (size_t i = 0; i < count; ++i)
            if (!take(i, make(i)))
                return i + 1;
        return count;
    }
    OrderedOutcomes<Result> work(count, workerCount, workerCount * OrderedWorkAheadPerThread,
                                 [&make](size_t i, size_t) { return make(i); });
    for (size_t i = 0; i < count; ++i)
        if (!take(i, work.next()))
            return i + 1;
    return count;
}

} // namespace tr
