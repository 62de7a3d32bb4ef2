/*
 * Feeds short JSON texts to ManagedAppsInfo::fromJson and checks the parsed result: which app
 * entries survive and in what order, how the package lists fall back on one another, and which
 * value types the flags accept. The cases go through parse and then read, which supplies the
 * collator that the sorting needs. The last test pins which differences equality sees.
 */
#include "rules/managedappsinfo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Text that is not valid JSON gives an empty object here, not an error, so a typo in a case shows
// up as default values.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The collator's locale is fixed to English so that the expected order does not depend on the
// machine's own locale.
ManagedAppsInfo read(const char *json)
{
    return ManagedAppsInfo::fromJson(parse(json), QCollator(QLocale(QLocale::English)));
}

QStringList labels(const ManagedAppsInfo &info)
{
    QStringList labels;
    for (const ManagedAppsInfo::App &app : info.apps)
        labels.append(app.label);
    return labels;
}

QSet<QString> set(std::initializer_list<const char *> ids)
{
    QSet<QString> set;
    for (const char *id : ids)
        set.insert(QString::fromLatin1(id));
    return set;
}
}

TEST(ManagedAppsInfo, AppsSortByLabelIgnoringCaseAndKeepServerOrderOnTies)
{
    // Two entries are dropped, the one without a packageName and the one whose packageName is a
    // number. A missing or non-text label is replaced by the package name, which then takes part
    // in the sort. "Arc" and "arc" compare equal, so the one sent first stays first.
    const ManagedAppsInfo info = read(R"({"apps": [
        {"packageName": "us.zoom.xos", "label": "zoom"},
        {"packageName": "company.thebrowser.Browser", "label": "Arc"},
        {"label": "No package"},
        {"packageName": 7, "label": "Number package"},
        {"packageName": "com.arc.second", "label": "arc"},
        {"packageName": "org.example.Unlabelled"},
        {"packageName": "org.example.Numbered", "label": 3}
    ]})");
    EXPECT_EQ(labels(info), (QStringList{"Arc", "arc", "org.example.Numbered", "org.example.Unlabelled", "zoom"}));
    EXPECT_EQ(info.apps.first().id, QStringLiteral("company.thebrowser.Browser"));
}

TEST(ManagedAppsInfo, AppsMustBeAListOfObjects)
{
    // A single element that is not an object empties the whole list, unlike an object without a
    // usable packageName, which is dropped alone.
    EXPECT_TRUE(read(R"({"apps": [{"packageName": "a.b"}, "c.d"]})").apps.isEmpty());
    EXPECT_TRUE(read(R"({"apps": {"packageName": "a.b"}})").apps.isEmpty());
}

TEST(ManagedAppsInfo, ListsFallBackToTheManagedListForTheirMode)
{
    struct Case
    {
        const char *json;
        QString mode;
        QSet<QString> allowed, blocked;
    };
    const QSet<QString> managed = set({"a.game", "b.browser"});
    // The managed list stands in for the allowed or blocked list that belongs to the mode. A mode
    // that is missing or not text reads as BLOCKLIST, but an unknown text such as "allowlist" is
    // kept as it came and fills neither list. A null among the blocked packages makes that whole
    // list unreadable, so the managed one is used again. Repeated packages collapse because the
    // lists are sets.
    const Case cases[] = {
        {R"({"managedPackages": ["a.game", "b.browser", "a.game"], "restrictionMode": "ALLOWLIST"})",
         "ALLOWLIST",
         managed,
         {}},
        {R"({"managedPackages": ["a.game", "b.browser"]})", "BLOCKLIST", {}, managed},
        {R"({"managedPackages": ["a.game", "b.browser"], "restrictionMode": "allowlist"})", "allowlist", {}, {}},
        {R"({"managedPackages": ["a.game", "b.browser"], "restrictionMode": 1})", "BLOCKLIST", {}, managed},
        {R"({"managedPackages": ["a.game", "b.browser"], "allowedPackages": ["c.chat"],
             "blockedPackages": ["d.video"]})",
         "BLOCKLIST", set({"c.chat"}), set({"d.video"})},
        {R"({"managedPackages": ["a.game", "b.browser"], "blockedPackages": ["d.video", null]})",
         "BLOCKLIST",
         {},
         managed},
    };
    for (const Case &c : cases) {
        const ManagedAppsInfo info = read(c.json);
        EXPECT_EQ(info.managed, managed) << c.json;
        EXPECT_EQ(info.mode, c.mode) << c.json;
        EXPECT_EQ(info.allowed, c.allowed) << c.json;
        EXPECT_EQ(info.blocked, c.blocked) << c.json;
    }
    EXPECT_TRUE(read(R"({"managedPackages": ["a.game", 2]})").managed.isEmpty());
}

TEST(ManagedAppsInfo, FlagsAndDefaults)
{
    const ManagedAppsInfo empty = read("{}");
    EXPECT_TRUE(empty.apps.isEmpty());
    EXPECT_EQ(empty.mode, QStringLiteral("BLOCKLIST"));
    EXPECT_FALSE(empty.reported);
    EXPECT_TRUE(empty.supported);

    // The number 1 is accepted as true for reported, but 2 is not. For inventorySupported, 0.5
    // does not read as a flag and the default of true stays.
    const ManagedAppsInfo flags = read(R"({"reported": 1, "inventorySupported": false})");
    EXPECT_TRUE(flags.reported);
    EXPECT_FALSE(flags.supported);
    EXPECT_FALSE(read(R"({"reported": 2})").reported);
    EXPECT_TRUE(read(R"({"inventorySupported": 0.5})").supported);
}

TEST(ManagedAppsInfo, EqualityIgnoresLabelsAndSupport)
{
    // The unequal objects below differ from this one in one respect at a time: the package id, the
    // reported flag, then the managed list.
    const ManagedAppsInfo a = read(R"({"apps": [{"packageName": "a.b", "label": "One"}], "reported": true})");
    const ManagedAppsInfo relabelled
        = read(R"({"apps": [{"packageName": "a.b", "label": "Two"}], "reported": true, "inventorySupported": false})");
    EXPECT_EQ(a, relabelled);
    EXPECT_NE(a, read(R"({"apps": [{"packageName": "a.c", "label": "One"}], "reported": true})"));
    EXPECT_NE(a, read(R"({"apps": [{"packageName": "a.b", "label": "One"}]})"));
    EXPECT_NE(
        a, read(R"({"apps": [{"packageName": "a.b", "label": "One"}], "reported": true, "managedPackages": ["a.b"]})"));
}
