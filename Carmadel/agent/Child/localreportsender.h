#pragma once

#include "localreportqueue.h"

#include "Ports/childside.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ChildIdentity;
class DeviceSession;

// Sends the local command reports with the PIN the parent entered: one at a
// time, or the queue oldest first until one must wait. One flush runs at a
// time; a flush asked for meanwhile makes the running one go over the queue
// once more, with the latest PIN.
class LocalReportSender : public QObject
{
    Q_OBJECT

public:
    // What became of one report.
    using Result = ChildSide::ReportResult;

    struct Hooks
    {
        // The limits are kept on this computer alone: the queue is not sent.
        std::function<bool()> solo;
    };

    LocalReportSender(DeviceSession &session, ChildIdentity &identity, Platform::Settings &settings, Hooks hooks,
                      QObject *parent = nullptr);

    QCoro::Task<Result> post(QJsonObject report, QString pin);
    QCoro::Task<> flush(QString pin);
    LocalReportQueue &queue() { return m_queue; }

Q_SIGNALS:
    // A flush ended.
    void flushed();
    // The service took a report: the family's history holds it now.
    void sent(const QJsonObject &report);

private:
    QCoro::Task<> flushOnce(QString pin);

    DeviceSession &m_session;
    ChildIdentity &m_identity;
    LocalReportQueue m_queue;
    Hooks m_hooks;
    bool m_flushing = false;
    // The PIN of a flush asked for while one ran.
    std::optional<QString> m_flushAgainWith;
};
