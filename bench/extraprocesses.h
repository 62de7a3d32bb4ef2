#pragma once

#include <QProcess>

// A number of sleeping processes of this user, or of zombies (ended and not
// reaped), started by bench_sleepers and ended with it.
class ExtraProcesses
{
public:
    // Makes `count` extra processes run (0: none), or leaves `count` zombies
    // with the short name `zombieName`; false if they did not start.
    bool ensure(int count, const QString &zombieName = {})
    {
        if (count == m_count && zombieName == m_zombieName)
            return true;
        end();
        if (count == 0)
            return true;
        QStringList arguments{QString::number(count)};
        if (!zombieName.isEmpty())
            arguments.append(zombieName);
        m_sleepers.start(QStringLiteral(BENCH_SLEEPERS), arguments);
        if (!m_sleepers.waitForReadyRead(120'000))
            return false;
        m_count = count;
        m_zombieName = zombieName;
        return true;
    }
    ~ExtraProcesses() { end(); }

private:
    void end()
    {
        if (m_sleepers.state() != QProcess::NotRunning) {
            m_sleepers.closeWriteChannel();
            m_sleepers.waitForFinished(60'000);
        }
        m_count = 0;
        m_zombieName.clear();
    }

    QProcess m_sleepers;
    int m_count = 0;
    QString m_zombieName;
};
