#include "screensaverwatch.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace Platform {

namespace {
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString gnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString gnomeScreenSaverPath = QStringLiteral("/org/gnome/ScreenSaver");
const QString activeChangedSignal = QStringLiteral("ActiveChanged");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
constexpr int callTimeoutMs = 10000;

// The same process, running the same program: exec keeps the first and
// changes the second.
bool sameProgram(const std::optional<ProcessRecord> &now, const ProcessRecord &then)
{
    return now && now->pid == then.pid && now->startTime == then.startTime && now->programPath == then.programPath;
}

std::optional<QString> textOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1StringView("s"))
        return std::nullopt;
    return reply.arguments().constFirst().toString();
}
} // namespace

ScreenSaverWatch::ScreenSaverWatch(QDBusConnection bus, DesktopProgramCheck isDesktopProgram, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_isDesktopProgram(std::move(isDesktopProgram))
    , m_processes(QStringLiteral("/proc"))
{
}

ScreenSaverWatch::~ScreenSaverWatch()
{
    stop();
}

void ScreenSaverWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    ++m_generation;
    if (!m_bus.isConnected())
        return;
    // The owners are followed before anything they say is: the bus then
    // tells of a new owner before that owner's first signal.
    m_ownerWatch = std::make_unique<QDBusServiceWatcher>(screenSaver, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    m_ownerWatch->addWatchedService(gnomeScreenSaver);
    connect(m_ownerWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &owner) { takeOwner(name, owner); });
    m_bus.connect(screenSaver, screenSaverPath, screenSaver, activeChangedSignal, this,
                  SLOT(onActiveChanged(bool,QDBusMessage)));
    m_bus.connect(gnomeScreenSaver, gnomeScreenSaverPath, gnomeScreenSaver, activeChangedSignal, this,
                  SLOT(onActiveChanged(bool,QDBusMessage)));
    for (const QString &name : {screenSaver, gnomeScreenSaver})
        lookUpOwner(this, m_generation, name);
}

void ScreenSaverWatch::stop()
{
    if (!m_started)
        return;
    m_started = false;
    ++m_generation;
    m_ownerWatch.reset();
    if (m_bus.isConnected()) {
        m_bus.disconnect(screenSaver, screenSaverPath, screenSaver, activeChangedSignal, this,
                         SLOT(onActiveChanged(bool,QDBusMessage)));
        m_bus.disconnect(gnomeScreenSaver, gnomeScreenSaverPath, gnomeScreenSaver, activeChangedSignal, this,
                         SLOT(onActiveChanged(bool,QDBusMessage)));
    }
    m_ownerOf.clear();
    m_owners.clear();
    m_active.reset();
}

// The owner a name had when the watch started, unless a change was heard
// first.
QCoro::Task<> ScreenSaverWatch::lookUpOwner(QPointer<ScreenSaverWatch> self, quint64 generation, QString name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetNameOwner"));
    call << name;
    const QDBusMessage reply = co_await self->m_bus.asyncCall(call, callTimeoutMs);
    if (!self || self->m_generation != generation || self->m_ownerOf.contains(name))
        co_return;
    if (const std::optional<QString> owner = textOf(reply))
        self->takeOwner(name, *owner);
}

void ScreenSaverWatch::takeOwner(const QString &name, const QString &connection)
{
    const QString previous = m_ownerOf.value(name);
    m_ownerOf.insert(name, connection);
    if (!previous.isEmpty() && previous != connection && m_ownerOf.key(previous).isEmpty())
        m_owners.remove(previous);
    if (!connection.isEmpty() && !m_owners.contains(connection)) {
        m_owners.insert(connection, {});
        judge(this, m_generation, connection);
    }
}

// Looks at the process behind the connection at once: what it runs now is
// what it ran when it took the name, unless it turned into another program
// within the time the bus took to answer.
QCoro::Task<> ScreenSaverWatch::judge(QPointer<ScreenSaverWatch> self, quint64 generation, QString connection)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetConnectionUnixProcessID"));
    call << connection;
    const QDBusMessage reply = co_await self->m_bus.asyncCall(call, callTimeoutMs);
    if (!self || self->m_generation != generation)
        co_return;
    const auto owner = self->m_owners.find(connection);
    // It left the name meanwhile.
    if (owner == self->m_owners.end())
        co_return;
    std::optional<ProcessRecord> program;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1StringView("u")) {
        const qint64 pid = reply.arguments().constFirst().toUInt();
        program = self->m_processes.read(pid);
        // A program that turned into another while it was judged is judged
        // by neither.
        if (program
            && (program->programPath.isEmpty() || !self->m_isDesktopProgram(pid)
                || !sameProgram(self->m_processes.read(pid), *program)))
            program.reset();
    }
    owner->program = std::move(program);
    owner->judged = true;
    const QList<bool> held = std::exchange(owner->held, {});
    if (!owner->program)
        co_return;
    for (const bool active : held) {
        if (!self || self->m_generation != generation)
            co_return;
        self->hear(active);
    }
}

// Each screen saver owns the name of its interface.
void ScreenSaverWatch::onActiveChanged(bool active, const QDBusMessage &message)
{
    const QString name = message.interface();
    const QString sender = message.service();
    const auto known = m_ownerOf.constFind(name);
    if (known == m_ownerOf.cend())
        takeOwner(name, sender); // owned since before the start
    else if (*known != sender)
        return;
    Owner &owner = m_owners[sender];
    if (!owner.judged)
        owner.held.append(active);
    else if (stillTheDesktops(owner))
        hear(active);
}

bool ScreenSaverWatch::stillTheDesktops(const Owner &owner) const
{
    return owner.program && sameProgram(m_processes.read(owner.program->pid), *owner.program);
}

void ScreenSaverWatch::hear(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}

} // namespace Platform
