/*
 * Makes numbered items on several threads and hands them to one caller in item order. Workers
 * start items by rising index under one mutex, produce them outside it, and mark them made; take()
 * waits for the item that is due and frees its weight from the backlog. A failure or a cancel
 * stops new starts, and take() raises it in the caller.
 */
#include "io/ordered_work.h"

#include <algorithm>
#include <stdexcept>

namespace tr {

int OrderedWork::threadsFor(int asked, size_t items)
{
    // hardware_concurrency() may return 0 when the count is unknown.
    const int machine = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = asked > 0 ? asked : machine;
    // Never more threads than items, and at least one: 8 asked for 3 items gives 3, and no items
    // still gives 1.
    return int(std::max<size_t>(1, std::min(size_t(threads), items)));
}

OrderedWork::OrderedWork(Plan plan)
    : plan_(std::move(plan)), threads_(threadsFor(plan_.threads, plan_.items)), failures_(plan_.items),
      made_(plan_.items, 0)
{
    weights_.reserve(plan_.items);
    // Without a weight function each item weighs 1, so the backlog then counts items.
    for (size_t k = 0; k < plan_.items; ++k)
        weights_.push_back(plan_.weight ? std::max<int64_t>(0, plan_.weight(k)) : 1);
    try {
        // When the caller makes items too, it is worker 0: of 4 threads the pool starts only 1 to
        // 3.
        for (int worker = plan_.callerMakes ? 1 : 0; worker < threads_; ++worker)
            pool_.emplace_back([this, worker] { work(worker); });
    } catch (...) {
        // The destructor does not run here, and destroying a thread that was not joined ends the
        // program.
        cancel();
        for (std::thread& thread : pool_)
            thread.join();
        throw;
    }
}

OrderedWork::~OrderedWork()
{
    cancel();
    for (std::thread& thread : pool_)
        thread.join();
}

void OrderedWork::cancel()
{
    {
        // Set under the mutex, so a thread between its check and its wait cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    idle_.notify_all();
    waiting_.notify_all();
}

// Call with the mutex held. Weight counts from an item's start until it is taken. With a backlog
// of 10 and 6 held, a weight of 4 may start and 5 must wait; a weight of 20 starts once nothing is
// held. That exception also keeps take() from waiting forever on an item too heavy to start.
bool OrderedWork::startable() const
{
    if (failed_ || cancelled_ || next_ >= plan_.items)
        return false;
    return held_ == 0 || held_ + weights_[next_] <= plan_.backlog;
}

// Enters and leaves with the lock held, and lets go of it only around produce. begin runs under
// the lock, so its calls come one at a time in item order; if it throws, produce is skipped.
void OrderedWork::makeNext(std::unique_lock<std::mutex>& lock, int worker)
{
    const size_t k = next_++;
    held_ += weights_[k];
    std::exception_ptr failure;
    if (plan_.begin) {
        try {
            plan_.begin(k);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The room left may let one more start: one idle thread is told, and
    // it tells the next when there is room for yet another.
    const bool wakeOne = idleThreads_ > 0 && !failure && startable();
    lock.unlock();
    if (wakeOne)
        idle_.notify_one();
    if (!failure) {
        try {
            plan_.produce(k, worker);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    lock.lock();
    // A failed item counts as made too, or take() would wait for it forever.
    made_[k] = 1;
    if (failure) {
        failures_[k] = failure;
        // Keeps the lowest failed index: if 5 fails and then 3, failedAt_ becomes 3.
        if (!failed_ || k < failedAt_)
            failedAt_ = k;
        failed_ = true;
    }
    if (callerWaits_ && k == taken_)
        waiting_.notify_one();
}

void OrderedWork::work(int worker)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (startable()) {
            makeNext(lock, worker);
            continue;
        }
        // Past this check only a full backlog holds the thread back, so it sleeps until told of
        // room.
        if (failed_ || cancelled_ || next_ >= plan_.items)
            return;
        ++idleThreads_;
        idle_.wait(lock);
        --idleThreads_;
    }
}

void OrderedWork::take(size_t item)
{
    std::unique_lock lock(mutex_);
    // Items must be taken as 0, 1, 2 and so on, each once.
    if (item != taken_ || item >= plan_.items)
        throw std::logic_error("OrderedWork::take out of order");
    for (;;) {
        if (cancelled_)
            throw WorkCancelled();
        // If item 3 fails, 0 to 2 are still handed over, take(3) raises its own failure below, and
        // take(4) raises the same one here without waiting.
        if (failed_ && item > failedAt_) { // nothing after a failure is handed over
            taken_ = item + 1;
            std::rethrow_exception(failures_[failedAt_]);
        }
        if (made_[item])
            break;
        // Rather than sleep, the caller makes the next item due to start, which may be a later one
        // than it asked for.
        if (plan_.callerMakes && startable()) {
            makeNext(lock, 0);
            continue;
        }
        callerWaits_ = true;
        waiting_.wait(lock);
        callerWaits_ = false;
    }
    taken_ = item + 1;
    // The weight is freed at the handover, so a new item may start while the caller still uses
    // this one.
    held_ -= weights_[item];
    const std::exception_ptr failure = failures_[item];
    const bool wakeOne = idleThreads_ > 0 && startable();
    lock.unlock();
    if (wakeOne)
        idle_.notify_one();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tr
