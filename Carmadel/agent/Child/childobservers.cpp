/*
 * Turns presence changes and wake-ups into controller work: a presence change books the use so
 * far, while a wake evaluates the limits before it nudges the sync loop and launches the
 * heartbeat.
 */
#include "childcontroller.h"

#include "syncloop.h"
#include "systemobservers.h"

#include "base/diag.h"

#include <QPointer>

void ChildController::installSystemObservers()
{
    m_observers->install(m_published->enforcing() && m_enforcement->lastLimited() == true);
}

bool ChildController::presenceChanged()
{
    if (!isActive())
        return false;
    bookUsage();
    return true;
}

void ChildController::wokeUp(bool systemWoke)
{
    Diag::log(QStringLiteral("WAKE"), QStringLiteral("máy/màn hình hoạt động lại"));
    evaluate();
    m_syncLoop->wake(systemWoke);
    launch(heartbeatThenPollPending());
}

QCoro::Task<> ChildController::heartbeatThenPollPending()
{
    QPointer self(this);
    co_await sendHeartbeat();
    if (self)
        co_await pollPending();
}

void ChildController::bookUsage()
{
    const Date now = currentTime();
    // Flushed while activeSince still holds the old start, which the lines below replace or clear.
    m_usage.flush(now);
    if (m_published->enforcing() && m_observers->presence().active())
        m_usage.activeSince = now;
    else
        m_usage.activeSince.reset();
}
