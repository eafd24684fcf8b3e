#pragma once
// Numbered pieces of work made on worker threads and handed to the calling
// thread in their order.
//
// A batch (a picture per texture, a file per entry) is slow to make and
// must come out as if one thread had made it: the same files, the same
// messages in the same order, a stop after piece k leaving exactly pieces
// 0..k-1 done. So the workers make the pieces in any order they finish
// them, and the caller takes them one after the other, doing there
// whatever must stay in order (naming a file, saying a line, asking to go
// on).
//
// The workers run ahead of the caller by at most a given number of
// pieces, so a batch of thousands holds a few hundred outcomes at most,
// however slow the caller is. That bound counts pieces, not time: one
// piece that takes a hundred times longer than the others (a big texture
// among small ones) keeps the caller waiting while the others fill the
// room ahead, so the room must be several pieces per worker for the
// workers to stay busy across it.
//
// A piece whose making raised an exception raises it again when the caller
// takes it, at its place. Pieces made but not taken (the caller stopped,
// or raised) are destroyed with the work, after its workers have ended:
// an outcome that owns something (a temporary file) gives it back in its
// destructor.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tr {

template <typename Outcome>
class OrderedWork {
public:
    // make(place, worker) makes the piece at place on the worker numbered
    // worker (0 to workers - 1), which can keep state of its own by that
    // number; it runs for every place from 0 to count - 1 unless the work
    // is stopped. workers and ahead are taken as at least 1.
    using Make = std::function<Outcome(size_t place, size_t worker)>;

    OrderedWork(size_t count, size_t workers, size_t ahead, Make make)
        : count_(count), ahead_(std::max<size_t>(ahead, 1)), make_(std::move(make))
    {
        workers = std::max<size_t>(workers, 1);
        workers_.reserve(workers);
        try {
            for (size_t w = 0; w < workers; ++w)
                workers_.emplace_back([this, w] { run(w); });
        } catch (...) {
            end();
            throw;
        }
    }
    ~OrderedWork() { end(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The next piece in order (0 first), once a worker has made it; raises
    // what its making raised. Called at most count times.
    Outcome next()
    {
        std::unique_lock lock(mutex_);
        const size_t place = taken_;
        awaited_ = place;
        arrived_.wait(lock, [&] { return ready_.count(place) > 0; });
        awaited_ = NoPlace;
        auto found = ready_.find(place);
        Made made = std::move(found->second);
        ready_.erase(found);
        taken_ = place + 1;
        // Waiting workers are woken once a quarter of the room is free, all
        // at once, rather than one for every piece taken: a caller faster
        // than one worker would otherwise pay a wake-up per piece. The room
        // is all free whenever the caller waits for a piece not given out,
        // so that wait always ends.
        const bool wake = idle_ > 0 && taken_ + ahead_ - next_ >= std::max<size_t>(1, ahead_ / 4);
        lock.unlock();
        if (wake)
            room_.notify_all();
        if (made.error)
            std::rethrow_exception(made.error);
        return std::move(*made.outcome);
    }

private:
    struct Made {
        std::optional<Outcome> outcome;
        std::exception_ptr error;
    };
    static constexpr size_t NoPlace = size_t(-1);

    // The next place for a worker, once it is close enough to the caller;
    // nothing when all are given out or the work stopped.
    std::optional<size_t> give()
    {
        std::unique_lock lock(mutex_);
        ++idle_;
        room_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < taken_ + ahead_; });
        --idle_;
        if (stopped_ || next_ >= count_)
            return std::nullopt;
        return next_++;
    }

    void run(size_t worker)
    {
        while (const std::optional<size_t> place = give()) {
            Made made;
            try {
                made.outcome.emplace(make_(*place, worker));
            } catch (...) {
                made.error = std::current_exception();
            }
            bool wake = false;
            {
                const std::lock_guard lock(mutex_);
                ready_.emplace(*place, std::move(made));
                wake = awaited_ == *place; // the caller waits for this very piece
            }
            if (wake)
                arrived_.notify_one();
        }
    }

    void end() noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable())
                worker.join();
        ready_.clear();
    }

    std::mutex mutex_;
    std::condition_variable room_, arrived_;
    std::map<size_t, Made> ready_;
    const size_t count_, ahead_;
    const Make make_;
    size_t next_ = 0;            // the next place to give a worker
    size_t taken_ = 0;           // places the caller has taken
    size_t awaited_ = NoPlace;   // the place the caller waits for
    size_t idle_ = 0;            // workers waiting for room
    bool stopped_ = false;
    std::vector<std::thread> workers_; // last: started once the rest is set
};

} // namespace tr
