#include "screensaverwatch.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <unistd.h>

namespace Platform {

namespace {
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString gnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString gnomeScreenSaverPath = QStringLiteral("/org/gnome/ScreenSaver");
const QString activeChangedSignal = QStringLiteral("ActiveChanged");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString systemd1 = QStringLiteral("org.freedesktop.systemd1");
const QString systemd1Path = QStringLiteral("/org/freedesktop/systemd1");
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

ScreenSaverWatch::ScreenSaverWatch(QDBusConnection bus, DesktopProgramCheck isDesktopProgram,
                                   SystemFileCheck isSystemFile, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_isDesktopProgram(std::move(isDesktopProgram))
    , m_isSystemFile(std::move(isSystemFile))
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
// within the time the bus and the user's manager took to answer.
QCoro::Task<> ScreenSaverWatch::judge(QPointer<ScreenSaverWatch> self, quint64 generation, QString connection)
{
    const std::optional<qint64> pid = co_await processOf(self, connection);
    if (!self || self->m_generation != generation)
        co_return;
    std::optional<ProcessRecord> program = pid ? self->m_processes.read(*pid) : std::nullopt;
    if (program && (program->programPath.isEmpty() || !self->m_isDesktopProgram(*pid)))
        program.reset();
    if (program) {
        const bool started = co_await startedBySession(self, *pid);
        if (!self || self->m_generation != generation)
            co_return;
        // A program that turned into another while it was judged is judged
        // by neither.
        if (!started || !sameProgram(self->m_processes.read(*pid), *program))
            program.reset();
    }
    const auto owner = self->m_owners.find(connection);
    // It left the name meanwhile.
    if (owner == self->m_owners.end())
        co_return;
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

QCoro::Task<std::optional<qint64>> ScreenSaverWatch::processOf(QPointer<ScreenSaverWatch> self, QString connection)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetConnectionCredentials"));
    call << connection;
    const QDBusMessage reply = co_await self->m_bus.asyncCall(call, callTimeoutMs);
    // Only a map is read: taking another reply for one makes the D-Bus
    // library abort the process.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1StringView("a{sv}"))
        co_return std::nullopt;
    const QVariantMap credentials = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const QVariant user = credentials.value(QStringLiteral("UnixUserID"));
    const QVariant process = credentials.value(QStringLiteral("ProcessID"));
    if (user.metaType() != QMetaType::fromType<uint>() || process.metaType() != QMetaType::fromType<uint>()
        || user.toUInt() != ::getuid())
        co_return std::nullopt;
    co_return qint64(process.toUInt());
}

QCoro::Task<bool> ScreenSaverWatch::startedBySession(QPointer<ScreenSaverWatch> self, qint64 pid)
{
    QDBusMessage byPid = QDBusMessage::createMethodCall(systemd1, systemd1Path, systemd1 + QStringLiteral(".Manager"),
                                                        QStringLiteral("GetUnitByPID"));
    byPid << quint32(pid);
    // Where no user manager runs, the bus must not try to start one.
    byPid.setAutoStartService(false);
    const QDBusMessage unit = co_await self->m_bus.asyncCall(byPid, callTimeoutMs);
    if (!self || unit.type() != QDBusMessage::ReplyMessage || unit.signature() != QLatin1StringView("o"))
        co_return false;
    const QString path = unit.arguments().constFirst().value<QDBusObjectPath>().path();
    // A scope has no main process: the manager did not start what runs in it.
    QDBusMessage mainPid = QDBusMessage::createMethodCall(systemd1, path, properties, QStringLiteral("Get"));
    mainPid << systemd1 + QStringLiteral(".Service") << QStringLiteral("MainPID");
    QDBusMessage files = QDBusMessage::createMethodCall(systemd1, path, properties, QStringLiteral("GetAll"));
    files << systemd1 + QStringLiteral(".Unit");
    const QDBusPendingCall mainPidReply = self->m_bus.asyncCall(mainPid, callTimeoutMs);
    const QDBusPendingCall filesReply = self->m_bus.asyncCall(files, callTimeoutMs);
    const QDBusMessage main = co_await mainPidReply;
    const QDBusMessage unitFiles = co_await filesReply;
    if (!self || main.type() != QDBusMessage::ReplyMessage || main.signature() != QLatin1StringView("v")
        || unitFiles.type() != QDBusMessage::ReplyMessage || unitFiles.signature() != QLatin1StringView("a{sv}"))
        co_return false;
    const QVariant mainValue = main.arguments().constFirst().value<QDBusVariant>().variant();
    if (mainValue.metaType() != QMetaType::fromType<uint>() || qint64(mainValue.toUInt()) != pid)
        co_return false;
    // The unit file holds what the service runs and how: one the child may
    // change, or a drop-in of theirs, makes it a service of the child's.
    const QVariantMap definition = qdbus_cast<QVariantMap>(unitFiles.arguments().constFirst());
    const QString fragment = definition.value(QStringLiteral("FragmentPath")).toString();
    const QStringList dropIns = definition.value(QStringLiteral("DropInPaths")).toStringList();
    co_return !fragment.isEmpty() && self->m_isSystemFile(fragment)
        && std::all_of(dropIns.cbegin(), dropIns.cend(),
                       [&](const QString &file) { return self->m_isSystemFile(file); });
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
