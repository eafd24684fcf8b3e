#pragma once
// Handles the window thread's events until a condition holds, as
// QTest::qWaitFor does, but looks again every millisecond instead of every
// ten: a picture made on a worker or a run's end comes as a queued event, and
// each wait would otherwise lose up to ten milliseconds after it came.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

namespace tr::test {

// True as soon as done() holds; false when it still does not after
// timeoutMs milliseconds.
template <class Done>
[[nodiscard]] bool waitUntil(Done done, int timeoutMs)
{
    constexpr unsigned long LookEveryUs = 1000;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        QThread::usleep(LookEveryUs);
    }
    return true;
}

} // namespace tr::test
