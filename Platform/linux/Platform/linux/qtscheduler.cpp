#include "qtscheduler.h"

#include "base/json.h"

#include <QTimer>

namespace Platform {

namespace {
class QtTimer final : public Timer
{
public:
    QtTimer(double seconds, double tolerance, bool repeat, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeat);
        m_timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(Json::saturatingInt(seconds > 0 ? seconds * 1000.0 : 0));
    }

    // The callback may destroy its own timer; the QTimer goes once the signal
    // has returned.
    ~QtTimer() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
};
}

std::unique_ptr<Timer> QtScheduler::singleShot(double seconds, double tolerance, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(seconds, tolerance, false, std::move(callback));
}

std::unique_ptr<Timer> QtScheduler::repeating(double interval, double tolerance, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(interval, tolerance, true, std::move(callback));
}

} // namespace Platform
