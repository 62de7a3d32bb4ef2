#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A data folder whose desktop entry makes the stand-in app (bench_app, which
// zombies can be named like) Chrome, which the built-in list limits.
class LimitedApp
{
public:
    static constexpr const char *programName = "bench_app";

    LimitedApp()
    {
        QDir().mkpath(m_data.filePath(QStringLiteral("applications")));
        QFile entry(m_data.filePath(QStringLiteral("applications/google-chrome.desktop")));
        m_valid = entry.open(QIODevice::WriteOnly)
            && entry.write("[Desktop Entry]\nType=Application\nName=Chrome\nExec=" BENCH_APP "\n") > 0;
    }
    bool isValid() const { return m_valid; }
    QString dataDir() const { return m_data.path(); }

private:
    QTemporaryDir m_data;
    bool m_valid = false;
};
