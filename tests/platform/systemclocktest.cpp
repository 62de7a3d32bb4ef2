/*
 * Builds a throwaway etc folder for each case, with or without a localtime link and a timezone
 * file, and checks which zone the clock's calendar reports while TZ names another.
 */
#include "Platform/linux/systemclock.h"

#include "support/scopedguards.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The agent's day is the system's: a TZ that the user sets for the
// processes they start moves nothing.
TEST(SystemClock, TheCalendarIsInTheSystemsZoneWhateverTZSays)
{
    struct Case
    {
        const char *name;
        const char *link;
        const char *named;
        QByteArray zone;
    };
    // The link wins over the name, as the first row shows with two different zones. The name
    // counts when localtime is no link, and an unknown or absent name ends in UTC.
    const Case cases[] = {
        {"a link into the zone files", "/usr/share/zoneinfo/America/Sao_Paulo", "Europe/Berlin\n", "America/Sao_Paulo"},
        {"a relative link", "../usr/share/zoneinfo/Asia/Ho_Chi_Minh", nullptr, "Asia/Ho_Chi_Minh"},
        {"a copy of the zone's file and its name", nullptr, "Europe/Berlin\n", "Europe/Berlin"},
        {"a name that is no zone", nullptr, "Mars/Olympus\n", "UTC"},
        {"no zone set", nullptr, nullptr, "UTC"},
    };
    const ScopedEnvironmentVariable tz("TZ", QByteArray("Pacific/Kiritimati"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString etc = root.filePath(QStringLiteral("etc"));
        ASSERT_TRUE(QDir().mkpath(etc));
        if (c.link) {
            // The relative target would lie inside the temporary folder, where no zone files
            // exist, so the zone can only come from the link's text.
            ASSERT_TRUE(QFile::link(QString::fromLatin1(c.link), etc + QStringLiteral("/localtime")));
        } else if (c.named) {
            // The zone's file itself, which names no zone.
            QFile copy(etc + QStringLiteral("/localtime"));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        }
        if (c.named) {
            QFile named(etc + QStringLiteral("/timezone"));
            ASSERT_TRUE(named.open(QIODevice::WriteOnly));
            named.write(c.named);
        }
        EXPECT_EQ(Platform::SystemClock(etc).calendar().timeZone().id(), c.zone);
    }
}
