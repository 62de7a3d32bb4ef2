#pragma once

#include <QProcess>

// A number of sleeping processes of this user, started by bench_sleepers and
// ended with it.
class ExtraProcesses
{
public:
    // Makes `count` extra processes run (0: none); false if they did not start.
    bool ensure(int count)
    {
        if (count == m_count)
            return true;
        end();
        if (count == 0)
            return true;
        m_sleepers.start(QStringLiteral(BENCH_SLEEPERS), {QString::number(count)});
        if (!m_sleepers.waitForReadyRead(120'000))
            return false;
        m_count = count;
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
    }

    QProcess m_sleepers;
    int m_count = 0;
};
