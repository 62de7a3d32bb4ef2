#pragma once

#include "Platform/linux/proctable.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace Platform {

// Whether the desktop's screen saver says the screens are blanked: its
// ActiveChanged signal on org.freedesktop.ScreenSaver and org.gnome.ScreenSaver.
// Any program of the user's may own those names, so only the desktop's own
// screen locker is heard. The bus names, for each connection, the process
// that opened it, which may have handed the connection to another process (a
// fork, a passed descriptor) and then run something else: so the process is
// judged by what the session started it as, not only by the program it runs.
// It is the desktop's when the connection is the user's, and its process runs
// a desktop component from system files and is the main process of a service
// of the user's manager that the system defines (its unit file and every
// drop-in are files only an administrator may change): the manager started
// that process itself, while one the child starts runs in a scope or service
// of the child's, and one moved into the session's service is not its main
// process. Each connection that takes a name is judged by the process behind
// it as that process is then: its start time and program are recorded, and
// what the connection says counts only while the same process runs the same
// program. A program that takes the name, speaks and then turns into a
// desktop component (exec) is still what it was when it took the name. A
// name taken before the watch started is judged when the watch first sees
// its owner.
class ScreenSaverWatch final : public QObject
{
    Q_OBJECT
public:
    // Whether the process with a pid is one of the desktop's own programs.
    using DesktopProgramCheck = std::function<bool(qint64 pid)>;
    // Whether a file (a unit file or drop-in, as the user's manager names
    // it) is one only an administrator may change.
    using SystemFileCheck = std::function<bool(const QString &path)>;

    ScreenSaverWatch(QDBusConnection bus, DesktopProgramCheck isDesktopProgram, SystemFileCheck isSystemFile,
                     QObject *parent = nullptr);
    ~ScreenSaverWatch() override;

    void start();
    void stop();
    // What the desktop's screen saver said last; nothing before it said
    // anything.
    std::optional<bool> active() const { return m_active; }

Q_SIGNALS:
    void activeChanged(bool active);

private Q_SLOTS:
    void onActiveChanged(bool active, const QDBusMessage &message);

private:
    // A connection that owns a name.
    struct Owner
    {
        // The process behind it when it took the name, while it is the
        // desktop's; nothing while it is judged, or when it is not.
        std::optional<ProcessRecord> program;
        bool judged = false;
        // What it said while it was judged, in order.
        QList<bool> held;
    };
    static QCoro::Task<> lookUpOwner(QPointer<ScreenSaverWatch> self, quint64 generation, QString name);
    static QCoro::Task<> judge(QPointer<ScreenSaverWatch> self, quint64 generation, QString connection);
    // The user's process behind a connection; nothing for another user's.
    static QCoro::Task<std::optional<qint64>> processOf(QPointer<ScreenSaverWatch> self, QString connection);
    // Whether the process is the main process of a service of the user's
    // manager that the system defines.
    static QCoro::Task<bool> startedBySession(QPointer<ScreenSaverWatch> self, qint64 pid);
    void takeOwner(const QString &name, const QString &connection);
    // The desktop's program, if the process behind the connection still runs
    // it.
    bool stillTheDesktops(const Owner &owner) const;
    void hear(bool active);

    QDBusConnection m_bus;
    DesktopProgramCheck m_isDesktopProgram;
    SystemFileCheck m_isSystemFile;
    ProcTable m_processes;
    std::unique_ptr<QDBusServiceWatcher> m_ownerWatch;
    // The connection owning each name once known (empty: none), and each
    // such connection.
    QHash<QString, QString> m_ownerOf;
    QHash<QString, Owner> m_owners;
    std::optional<bool> m_active;
    // Tells the lookups of one start from those of an earlier one.
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace Platform
