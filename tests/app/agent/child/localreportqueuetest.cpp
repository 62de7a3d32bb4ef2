/*
 * Checks a queue of reports kept in the settings. It is capped at fifty, reads a malformed stored
 * value as empty, and removes handled reports by their content, so that reports queued in the
 * meantime stay.
 */
#include "Child/localreportqueue.h"

#include "Platform/fake/fakesettings.h"
#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

QJsonObject report(int n)
{
    return {{"commandId", QStringLiteral("local_%1").arg(n)}, {"type", "LOCK_APP"}, {"payload", QJsonObject()}};
}

QList<QJsonObject> reports(int from, int to)
{
    QList<QJsonObject> list;
    for (int n = from; n <= to; ++n)
        list.append(report(n));
    return list;
}

} // namespace

TEST(LocalReportQueue, KeepsTheNewestFifty)
{
    Platform::FakeSettings settings;
    LocalReportQueue queue(settings);

    // With 51 reports, number 1 is dropped from the old end and 2 to 51 keep their order.
    queue.store(reports(1, 51));

    EXPECT_EQ(queue.reports(), reports(2, 51));
}

TEST(LocalReportQueue, AStoredValueOfAnotherFormReadsAsEmpty)
{
    Platform::FakeSettings settings;
    LocalReportQueue queue(settings);
    // One entry that is no map spoils the whole list: the map beside it is not returned either.
    settings.setList(SettingsKeys::pendingLocalReports, {QVariantMap{{"commandId", "local_1"}}, QStringLiteral("x")});
    EXPECT_TRUE(queue.reports().isEmpty());
    settings.setString(SettingsKeys::pendingLocalReports, QStringLiteral("x"));
    EXPECT_TRUE(queue.reports().isEmpty());
}

TEST(LocalReportQueue, RemovingHandledReportsKeepsThoseQueuedMeanwhile)
{
    Platform::FakeSettings settings;
    LocalReportQueue queue(settings);
    queue.store(reports(1, 3));
    const QList<QJsonObject> handled = queue.reports().mid(0, 2);
    queue.remove({report(1)});
    queue.append(report(4));

    // The queue now holds 2, 3 and 4, while the handled copy holds 1 and 2. The missing 1 is
    // passed over; removing the first two by position would lose 3.
    queue.remove(handled);

    EXPECT_EQ(queue.reports(), (QList<QJsonObject>{report(3), report(4)}));
}
