#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace Platform {

// Local notifications to the user. A notification posted with the identifier
// of an earlier one replaces it.
class Notifier
{
public:
    virtual ~Notifier() = default;

    enum class Sound { standard, none };

    // Asks once for permission to show notifications, where the system asks.
    virtual void requestPermission() = 0;
    // Whether notifications from this application can be shown.
    virtual QCoro::Task<bool> isAuthorized() = 0;
    // Shows a notification at once, with the system's notification sound
    // unless `sound` is none. Title and body are plain text.
    virtual void post(const QString &identifier, const QString &title, const QString &body,
                      Sound sound = Sound::standard)
        = 0;
    // Withdraws notifications scheduled for later that were not shown yet.
    virtual void withdrawPending(const QStringList &identifiers) = 0;
};

} // namespace Platform
