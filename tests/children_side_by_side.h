#pragma once
// Child processes of a kill test run side by side, each on files of its
// own: every one timed from its own start to its own end, or killed at a
// moment of its own. A series of kills spread over an uninterrupted run's
// length keeps its spread when the run it is timed by had the same
// neighbours as the runs it kills.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tr::test {

using ChildClock = std::chrono::steady_clock;

struct StartedChild {
    pid_t pid = -1;                // -1: it did not start
    ChildClock::time_point began;  // before it was started
    ChildClock::time_point running; // once it was: what a kill's delay counts from
};

template <typename Start> StartedChild startChild(Start&& start)
{
    StartedChild child;
    child.began = ChildClock::now();
    child.pid = start();
    child.running = ChildClock::now();
    return child;
}

struct EndedChild {
    int status = -1;
    std::chrono::microseconds took{0}; // from before its start to its end
};

// Waits for every child, each one's end seen through a pidfd of its own, so
// that a child ending first is not timed by the wait for one ending later.
inline std::vector<EndedChild> awaitEach(const std::vector<StartedChild>& children)
{
    const size_t n = children.size();
    std::vector<EndedChild> ended(n);
    std::vector<pollfd> ends(n);
    size_t left = 0;
    for (size_t i = 0; i < n; ++i) {
        ends[i] = {children[i].pid < 0 ? -1 : int(syscall(SYS_pidfd_open, children[i].pid, 0)), POLLIN, 0};
        if (ends[i].fd >= 0) {
            ++left;
        } else if (children[i].pid > 0) { // no pidfd: timed by a plain wait
            waitpid(children[i].pid, &ended[i].status, 0);
            ended[i].took = std::chrono::duration_cast<std::chrono::microseconds>(ChildClock::now() - children[i].began);
        }
    }
    while (left > 0) {
        if (poll(ends.data(), nfds_t(n), -1) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < n; ++i) {
            if (ends[i].fd < 0 || !(ends[i].revents & POLLIN) ||
                waitpid(children[i].pid, &ended[i].status, WNOHANG) != children[i].pid)
                continue;
            ended[i].took = std::chrono::duration_cast<std::chrono::microseconds>(ChildClock::now() - children[i].began);
            close(ends[i].fd);
            ends[i].fd = -1; // poll passes over it from now on
            --left;
        }
    }
    return ended;
}

// Kills each child its delay after it was started, in the order the
// moments fall, then waits for them all. A child already ended is killed
// as a zombie, which changes nothing.
inline void killEachAfter(const std::vector<StartedChild>& children, const std::vector<std::chrono::microseconds>& delays)
{
    std::vector<std::pair<ChildClock::time_point, pid_t>> kills;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].pid > 0)
            kills.emplace_back(children[i].running + delays[i], children[i].pid);
    std::sort(kills.begin(), kills.end());
    for (const auto& [when, pid] : kills) {
        std::this_thread::sleep_until(when);
        kill(pid, SIGKILL);
    }
    for (const auto& [when, pid] : kills) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

} // namespace tr::test
