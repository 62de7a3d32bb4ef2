// Loaded into a measured process by Qt itself (QT_QPA_GENERIC_PLUGINS names
// it, QT_PLUGIN_PATH finds it), so that the program measured is the real one,
// unchanged. Prints on standard output, as CLOCK_MONOTONIC nanoseconds:
//   probe loop NS      once the event loop, turning, has served what was
//                      queued before it turned: the start's work is done and
//                      the next event is served
//   probe flushed NS   once the first window's first frame has been painted
//                      and handed to the window system: the window shows
//   probe painted NS   once the first window has been painted and flushed,
//                      and what was queued until then has been served
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void print(const char *what)
{
    std::printf("probe %s %lld\n", what, static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
}

// The moment to note, posted to the probe.
class Stamp : public QEvent
{
public:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit Stamp(const char *moment)
        : QEvent(type())
        , what(moment)
    {
    }
    const char *what;
};

class Probe : public QObject
{
    Q_OBJECT
public:
    Probe()
    {
        QCoreApplication::instance()->installEventFilter(this);
        // The dispatcher says so as each turn of a loop begins: the first
        // turn of the application's loop queues the stamp behind what the
        // program queued before it, and ahead of what that work queues.
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Probe::turned);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &Probe::turned);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != Stamp::type())
            return QObject::event(event);
        print(static_cast<Stamp *>(event)->what);
        return true;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window's first expose paints and flushes it before the event
        // returns. The first stamp, posted above every other priority, is
        // served right after; the second, below every other, once what was
        // queued before and by the paint has been served too.
        if (!m_painted && event->type() == QEvent::Expose && watched->isWindowType()
            && static_cast<QWindow *>(watched)->isExposed()) {
            m_painted = true;
            QCoreApplication::postEvent(this, new Stamp("flushed"), Qt::HighEventPriority + 1000);
            QCoreApplication::postEvent(this, new Stamp("painted"), Qt::LowEventPriority - 1000);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void turned()
    {
        if (m_looping || QThread::currentThread()->loopLevel() == 0)
            return;
        m_looping = true;
        QCoreApplication::postEvent(this, new Stamp("loop"));
    }

    bool m_looping = false;
    bool m_painted = false;
};

} // namespace

class StartupProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startupprobe.json")

public:
    QObject *create(const QString &, const QString &) override { return new Probe; }
};

#include "startupprobe.moc"
