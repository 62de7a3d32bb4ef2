/*
 * Appends each post to a log and derives the visible notifications from it on demand.
 */
#include "fakenotifier.h"

namespace Platform {

void FakeNotifier::post(const QString &identifier, const QString &title, const QString &body, Sound sound)
{
    m_posted.append({identifier, title, body, sound});
}

QList<FakeNotifier::Posted> FakeNotifier::shown() const
{
    QList<Posted> shown;
    for (const Posted &notification : m_posted) {
        // Dropping the earlier one before appending moves a repeated identifier to the end: posts
        // a, b, a give b, a.
        shown.removeIf([&](const Posted &earlier) { return earlier.identifier == notification.identifier; });
        shown.append(notification);
    }
    return shown;
}

} // namespace Platform
