#include "diag.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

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

void cutIfLarge(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= cutThreshold)
        return;
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = input.readAll();
    input.close();
    if (all.size() <= cutThreshold)
        return;
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly))
        return;
    output.write(all.right(cutKeep));
    output.commit();
}

void append(const QString &path, const QByteArray &line)
{
    cutIfLarge(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line);
        return;
    }
    QSaveFile whole(path);
    if (whole.open(QIODevice::WriteOnly)) {
        whole.write(line);
        whole.commit();
    }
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
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString line
        = stamp + QLatin1Char(' ') + escaped(event) + QLatin1Char(' ') + escaped(message) + QLatin1Char('\n');
    writer().submit(line.toUtf8());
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
