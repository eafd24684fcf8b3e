#pragma once
// Work made on worker threads and taken in order on the calling thread. A
// batch (a folder of pictures imported, a texture pack planned) has an
// expensive part per item that needs nothing of the others, and a part that
// must happen in order and in one place: messages, progress, one journaled
// edit. The workers make items ahead of the taker, at most a few per worker
// (so a batch of thousands holds a few dozen made items, not all of them),
// and each item's result, or its exception, waits at its place until the
// taker reaches it. What the taker sees, and so everything it writes or
// says, is therefore the same for any number of threads, and a stop takes
// effect after the very item it would with one thread.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tr {

// Items a worker may make ahead of the one being taken.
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

    struct Shared {
        std::mutex mutex;
        std::condition_variable room;    // a worker may start another item
        std::condition_variable arrived; // the awaited item is made
        std::vector<std::optional<Result>> results;
        std::vector<std::exception_ptr> errors;
        std::vector<char> made;
        size_t next = 0;  // the next item a worker starts
        size_t taken = 0; // items handed to take
        size_t ahead = 0;
        bool stopped = false;
    } shared;
    shared.results.resize(count);
    shared.errors.resize(count);
    shared.made.assign(count, 0);
    shared.ahead = workerCount * OrderedWorkAheadPerThread;

    const auto work = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock lock(shared.mutex);
                shared.room.wait(lock, [&] {
                    return shared.stopped || shared.next >= count || shared.next < shared.taken + shared.ahead;
                });
                if (shared.stopped || shared.next >= count)
                    return;
                i = shared.next++;
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(make(i));
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(shared.mutex);
                shared.results[i] = std::move(result);
                shared.errors[i] = error;
                shared.made[i] = 1;
            }
            shared.arrived.notify_one();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    struct Joiner {
        Shared& shared;
        std::vector<std::thread>& workers;
        ~Joiner()
        {
            {
                const std::lock_guard lock(shared.mutex);
                shared.stopped = true;
            }
            shared.room.notify_all();
            for (std::thread& worker : workers)
                worker.join();
        }
    } joiner{shared, workers};
    for (size_t w = 0; w < workerCount; ++w)
        workers.emplace_back(work);

    for (size_t i = 0; i < count; ++i) {
        std::optional<Result> result;
        {
            std::unique_lock lock(shared.mutex);
            shared.arrived.wait(lock, [&] { return shared.made[i] != 0; });
            if (shared.errors[i])
                std::rethrow_exception(shared.errors[i]); // the joiner stops the workers first
            result = std::move(shared.results[i]);
            shared.results[i].reset();
            shared.taken = i + 1;
        }
        shared.room.notify_one();
        if (!take(i, std::move(*result)))
            return i + 1;
    }
    return count;
}

} // namespace tr
