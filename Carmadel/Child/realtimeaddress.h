#pragma once

#include <QMutex>
#include <QUrl>

#include <optional>

// The realtime link's URL as the child agent last published it. The agent
// writes it on the main thread; the link reads it on its own thread whenever
// it connects, without waiting for the main thread.
class RealtimeAddress
{
public:
    void set(std::optional<QUrl> url)
    {
        const QMutexLocker lock(&m_mutex);
        m_url = std::move(url);
    }
    std::optional<QUrl> get() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_url;
    }

private:
    mutable QMutex m_mutex;
    std::optional<QUrl> m_url;
};
