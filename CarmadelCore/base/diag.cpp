#include "diag.h"

#include "ownfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Diag {
namespace {

constexpr qint64 cutThreshold = 512000;
constexpr qint64 cutKeep = 256000;

QString escaped(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

QByteArray lineFor(const QString &event, const QString &message)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return (stamp + QLatin1Char(' ') + escaped(event) + QLatin1Char(' ') + escaped(message) + QLatin1Char('\n'))
        .toUtf8();
}

// The log at `path` opened for appending (and reading what a cut keeps),
// created when missing; -1 unless it is a regular file. Whatever is there, the call never waits for it.
int openForAppend(const QString &path, struct stat &status)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The last bytes that a cut keeps of the open log, when it has grown too
// large; only those are read, however large it grew.
std::optional<QByteArray> tailIfLarge(int fd, const struct stat &status)
{
    if (status.st_size <= cutThreshold)
        return std::nullopt;
    QByteArray tail(cutKeep, Qt::Uninitialized);
    if (::pread(fd, tail.data(), cutKeep, status.st_size - cutKeep) != cutKeep)
        return std::nullopt;
    return tail;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

void replaceWith(const QString &path, const QByteArray &bytes)
{
    QSaveFile whole(path);
    if (whole.open(QIODevice::WriteOnly)) {
        whole.write(bytes);
        whole.commit();
    }
}

void append(const QString &path, const QByteArray &line)
{
    QByteArray bytes = line;
    // A pipe, a device, a folder or a link to one in the log's place is
    // kept, moved aside, and the log starts again beside it saying so.
    if (OwnFile::kindAt(path) == OwnFile::Kind::unusable) {
        const std::optional<QString> kept = OwnFile::keepAside(path, QStringLiteral(".unreadable"));
        if (!kept)
            return;
        bytes.prepend(lineFor(QStringLiteral("LOG_UNREADABLE"),
                              QStringLiteral("%1 không phải tệp thường, giữ lại ở %2").arg(path, *kept)));
    }
    struct stat status;
    const int fd = openForAppend(path, status);
    if (fd < 0) {
        // A log this account may no longer write is replaced.
        if (OwnFile::kindAt(path) == OwnFile::Kind::regular)
            replaceWith(path, bytes);
        return;
    }
    if (const std::optional<QByteArray> tail = tailIfLarge(fd, status)) {
        ::close(fd);
        replaceWith(path, *tail + bytes);
        return;
    }
    writeAll(fd, bytes);
    ::close(fd);
}

// The writer thread and its queue. Lives from the first use until the process
// exits; its destructor writes what is still queued.
class Writer
{
public:
    Writer()
        : m_thread([this] { run(); })
    {
        pthread_setname_np(m_thread.native_handle(), "carmadel.diag");
    }

    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void submit(QByteArray line)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(line));
            ++m_submitted;
        }
        m_wake.notify_all();
    }

    void setFile(const QString &path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_path = path;
            m_folderMade = false;
        }
        m_wake.notify_all();
    }

    QString file()
    {
        std::lock_guard lock(m_mutex);
        return m_path;
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        if (m_path.isEmpty())
            return;
        const quint64 target = m_submitted;
        m_done.wait(lock, [&] { return m_written >= target; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || (!m_path.isEmpty() && !m_queue.empty()); });
            if (m_path.isEmpty() || m_queue.empty()) {
                if (m_stopping)
                    return;
                continue;
            }
            QByteArray line = std::move(m_queue.front());
            m_queue.pop_front();
            const QString path = m_path;
            const bool makeFolder = !m_folderMade;
            m_folderMade = true;
            lock.unlock();
            if (makeFolder)
                QDir().mkpath(QFileInfo(path).absolutePath());
            append(path, line);
            lock.lock();
            ++m_written;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<QByteArray> m_queue;
    QString m_path;
    bool m_folderMade = false;
    bool m_stopping = false;
    quint64 m_submitted = 0;
    quint64 m_written = 0;
    std::thread m_thread;
};

Writer &writer()
{
    static Writer instance;
    return instance;
}

} // namespace

void log(const QString &event, const QString &message)
{
    writer().submit(lineFor(event, message));
}

void setLogFile(const QString &path)
{
    writer().setFile(path);
}

QString logFile()
{
    return writer().file();
}

QString fileName(const QString &bundleIdentifier)
{
    return bundleIdentifier == QLatin1String("com.carmadel.mac") ? QStringLiteral("diagnostic.log")
                                                                 : QStringLiteral("diagnostic-dev.log");
}

void flush()
{
    writer().flush();
}

} // namespace Diag
