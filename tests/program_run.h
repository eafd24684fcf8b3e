#pragma once
// Runs one of our programs from the build's bin folder as a user's shell
// would, for tests of the headless commands: exit code and both outputs.
//
// On POSIX systems the program is started with posix_spawn, which the C
// library makes a vfork and exec: the test process, large under the
// sanitizers (their shadow memory and the freed blocks they keep aside), is
// not copied page table by page table as QProcess's fork copies it, nor
// does each of its later writes copy a page until the child has exec'd.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(__unix__)
#include <chrono>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tr::testing_support {

struct ProgramRun {
    int exitCode = -1; // -1: the program crashed or did not end in time
    std::string out;
    std::string err;
};

inline QString programPath(const QString& name)
{
    return QString::fromLocal8Bit(std::getenv("TR_BIN_DIR")) + "/" + name;
}

#if defined(__unix__)

namespace detail {

// Reads both pipes to their ends (or until the deadline), so that neither
// fills while the program writes the other.
inline bool readBoth(int outFd, int errFd, std::string& out, std::string& err,
                     std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = poll(fds, 2, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[k]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                fds[k].fd = -1; // its end: the program closed it, or exited
                --open;
            }
        }
    }
    return true;
}

} // namespace detail

inline ProgramRun runProgram(const QString& name, const QStringList& arguments, int timeoutMs = 60000,
                             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    const std::string program = programPath(name).toLocal8Bit().toStdString();
    std::vector<std::string> argStrings{program}, envStrings;
    for (const QString& a : arguments)
        argStrings.push_back(a.toLocal8Bit().toStdString());
    for (const QString& e : environment.toStringList())
        envStrings.push_back(e.toLocal8Bit().toStdString());
    std::vector<char*> argv, envp;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ProgramRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0); // nothing to read, as QProcess gave
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const bool ended = detail::readBoth(outPipe[0], errPipe[0], run.out, run.err, deadline);
        if (!ended)
            kill(child, SIGKILL); // did not end in time: -1, as for a crash
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
}

#else

inline ProgramRun runProgram(const QString& name, const QStringList& arguments, int timeoutMs = 60000,
                             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(programPath(name));
    process.setArguments(arguments);
    process.start();
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

#endif

// A program's output cut into its lines, without the line ends.
inline std::vector<std::string> outputLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace tr::testing_support
