#pragma once

#include <QJsonObject>
#include <QList>

namespace Platform {
class Settings;
}

// Local command reports waiting to be sent, oldest first, in the settings
// list "Carmadel_PendingLocalReports". A queued report never holds the PIN.
class LocalReportQueue
{
public:
    static constexpr int capacity = 50;

    explicit LocalReportQueue(Platform::Settings &settings);

    // The stored reports; empty when the stored value is not a list of
    // dictionaries.
    QList<QJsonObject> reports() const;
    // Keeps the newest `capacity` reports.
    void store(const QList<QJsonObject> &reports);
    void append(const QJsonObject &report);
    // Removes the stored reports that stand for the handled ones: the same
    // "commandId", or the same report when it has none. Reports queued
    // meanwhile stay.
    void remove(const QList<QJsonObject> &handled);
    void clear();

private:
    Platform::Settings &m_settings;
};
