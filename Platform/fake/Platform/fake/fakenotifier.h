/*
 * Stands in for the notification system with plain records. Posts go to one list, which posted()
 * returns whole and shown() reduces; withdrawals and permission requests are kept apart from it.
 * The authorization answer is a preset flag that a permission request does not change.
 */
#pragma once

#include "Platform/notifier.h"

#include <QList>

namespace Platform {

// Records what was posted; `shown()` keeps one notification per identifier,
// as the system does.
class FakeNotifier final : public Notifier
{
public:
    struct Posted
    {
        QString identifier;
        QString title;
        QString body;
        Sound sound = Sound::standard;
        bool operator==(const Posted &) const = default;
    };

    void requestPermission() override { ++m_permissionRequests; }
    QCoro::Task<bool> isAuthorized() override { co_return m_authorized; }
    void post(const QString &identifier, const QString &title, const QString &body,
              Sound sound = Sound::standard) override;
    // Identifiers are only logged, in one flat list over all calls; posted() and shown() stay as
    // they were.
    void withdrawPending(const QStringList &identifiers) override { m_withdrawn.append(identifiers); }

    const QList<Posted> &posted() const { return m_posted; }
    QList<Posted> shown() const;
    QStringList withdrawn() const { return m_withdrawn; }
    int permissionRequests() const { return m_permissionRequests; }
    // Forgets the posts alone; withdrawn identifiers and the permission count carry on.
    void clear() { m_posted.clear(); }
    void setAuthorized(bool authorized) { m_authorized = authorized; }

private:
    QList<Posted> m_posted;
    QStringList m_withdrawn;
    int m_permissionRequests = 0;
    bool m_authorized = true;
};

} // namespace Platform
