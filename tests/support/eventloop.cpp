/*
 * Runs the calling thread's event loop by hand until it is idle, alone or as the polled step of a
 * bounded wait.
 */
#include "eventloop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTest>

void drainEvents()
{
    // A repeating zero-interval timer would keep every round busy.
    constexpr int maxRounds = 1000;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int round = 0; round < maxRounds; ++round) {
        // Sent explicitly, because processEvents leaves deletions deferred at this loop level
        // waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            return;
    }
}

bool settleUntil(const std::function<bool()> &atRest, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            drainEvents();
            return atRest();
        },
        timeoutMs);
}
