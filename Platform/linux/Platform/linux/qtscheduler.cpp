#include "qtscheduler.h"

#include "base/json.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace Platform {

namespace {
using Clock = std::chrono::steady_clock;

// How early Qt may fire a coarse timer of `seconds`: up to 5% of the interval,
// and a whole second for one of 20 s or more, which Qt rounds to whole seconds.
double coarseLead(double seconds)
{
    return seconds >= 20 ? 1.0 : seconds * 0.05;
}

Clock::duration duration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

int milliseconds(double seconds)
{
    return Json::saturatingInt(std::ceil(std::max(seconds, 0.0) * 1000.0));
}

// A one-shot timer never fires before it is due: a coarse one is armed later by
// what Qt may take off, and only where the tolerance covers that lead twice
// (Qt may as well fire it that much late); else it is precise. Should Qt fire
// it early all the same, it is armed once more, precisely, for what is left. A
// repeating timer keeps Qt's own pace, which evens out over its turns.
class QtTimer final : public Timer
{
public:
    QtTimer(double seconds, double tolerance, bool repeat, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeat);
        if (repeat) {
            m_timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
            m_timer->start(milliseconds(seconds));
            return;
        }
        m_due = Clock::now() + duration(seconds);
        const double lead = coarseLead(seconds);
        const bool coarse = tolerance > 0 && tolerance >= 2 * lead;
        m_timer->setTimerType(coarse ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, callback = std::move(callback)] {
            if (!firedEarly())
                callback();
        });
        m_timer->start(milliseconds(coarse ? seconds + lead : seconds));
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
    bool firedEarly()
    {
        const Clock::duration left = *m_due - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->start(milliseconds(std::chrono::duration<double>(left).count()));
        return true;
    }

    QTimer *m_timer;
    // When a one-shot timer is due.
    std::optional<Clock::time_point> m_due;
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
