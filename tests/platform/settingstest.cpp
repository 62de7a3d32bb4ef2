/*
 * Runs one set of settings checks against two backends, an INI file through QSettings and a fake,
 * then checks how the INI backend copes with a damaged file and with a folder it cannot write. In
 * the shared cases make() hands out a new object over storage that outlives it, so a value written
 * through one instance and read through the next has to have reached that storage. The INI cases
 * also read the diagnostic log. LogSince narrows it to what came after its construction, so it has
 * to be created before the action under test.
 */
#include "Platform/fake/fakesettings.h"
#include "Platform/linux/qsettingssettings.h"

#include "base/diag.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// The diagnostic log's lines of `event` written since the object was made.
class LogSince
{
public:
    LogSince()
    {
        // Entries still pending have to reach the file before its size is taken; otherwise they
        // would land behind m_start and count as new.
        Diag::flush();
        m_start = QFileInfo(Diag::logFile()).size();
    }

    // Fields are separated by single spaces: the second is the event and the result is all that
    // follows it, so "T SOME_EVENT a b" gives "a b". A log that cannot be opened gives an empty
    // list.
    QStringList lines(const QString &event) const
    {
        Diag::flush();
        QFile log(Diag::logFile());
        if (!log.open(QIODevice::ReadOnly) || !log.seek(m_start))
            return {};
        QStringList found;
        for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            if (line.section(u' ', 1, 1) == event)
                found.append(line.section(u' ', 2));
        }
        return found;
    }

private:
    qint64 m_start = 0;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each case runs against the INI backend (written, then read back by a new
// instance, as after a restart) and the fake.
class SettingsBackends : public ::testing::TestWithParam<bool>
{
protected:
    // For the INI backend each call opens the same path anew, so only the file carries values
    // over. The fake is created once per fixture and each call wraps that one object. GoogleTest
    // builds a new fixture for each test, so no values leak between tests.
    std::unique_ptr<Platform::Settings> make()
    {
        if (GetParam())
            return std::make_unique<Platform::QSettingsSettings>(m_dir.filePath(QStringLiteral("Carmadel.conf")));
        if (!m_fake)
            m_fake = std::make_shared<Platform::FakeSettings>();
        return std::make_unique<Shared>(m_fake);
    }

private:
    // Lets a caller own and destroy a Settings object while the fake behind it lives on in the
    // fixture.
    struct Shared final : Platform::Settings
    {
        explicit Shared(std::shared_ptr<Platform::FakeSettings> settings)
            : fake(std::move(settings))
        {
        }
        std::optional<QVariant> value(const QString &key) const override { return fake->value(key); }
        void setValue(const QString &key, const QVariant &value) override { fake->setValue(key, value); }
        void remove(const QString &key) override { fake->remove(key); }
        std::shared_ptr<Platform::FakeSettings> fake;
    };
    QTemporaryDir m_dir;
    std::shared_ptr<Platform::FakeSettings> m_fake;
};
}

TEST_P(SettingsBackends, EveryTypeReadsBackAfterARestart)
{
    {
        // The writer lives only in this block, so its destructor has run before the reader below
        // is made.
        auto settings = make();
        settings->setString("Carmadel_Text", QStringLiteral("xin chào, {b}"));
        settings->setBoolean("Carmadel_Flag", true);
        // The sum is 0.30000000000000004, which takes 17 significant digits; stored with 15 it
        // would read back as 0.3 and fail the exact comparison.
        settings->setNumber("Carmadel_Double", 0.1 + 0.2);
        // This is -(2^53 + 1), which no double can hold; it rounds to -2^53, the value expected
        // below.
        settings->setInteger("Carmadel_Int", -9007199254740993LL);
        settings->setDictionary("Carmadel_Dict", {{"a", 1}, {"b", QStringLiteral("x")}});
        // The length is given because the first byte is zero, which would end a C string at once.
        settings->setData("Carmadel_Data", QByteArray("\x00\xff{}", 4));
        // QSettings on its own writes a one-item string list to an INI file just like a plain
        // string, so this length is an edge case, as is the empty list.
        settings->setStringList("Carmadel_One", {QStringLiteral("only")});
        settings->setList("Carmadel_Empty", {});
    }
    auto settings = make();
    EXPECT_EQ(settings->string("Carmadel_Text"), QStringLiteral("xin chào, {b}"));
    EXPECT_TRUE(settings->boolean("Carmadel_Flag"));
    EXPECT_EQ(settings->number("Carmadel_Double"), 0.1 + 0.2);
    EXPECT_EQ(settings->integer("Carmadel_Int"), -9007199254740992LL); // through a double, as stored
    EXPECT_EQ(settings->dictionary("Carmadel_Dict")->value("b").toString(), QStringLiteral("x"));
    EXPECT_EQ(settings->data("Carmadel_Data"), QByteArray("\x00\xff{}", 4));
    EXPECT_EQ(settings->stringList("Carmadel_One"), QStringList{QStringLiteral("only")});
    EXPECT_EQ(settings->list("Carmadel_Empty"), QVariantList{});
}

// string() and dictionary() answer nullopt for a missing key, but boolean() and number() answer
// false and 0, so telling a stored 0 from no value takes contains().
TEST_P(SettingsBackends, MissingKeysAndRemoval)
{
    auto settings = make();
    EXPECT_FALSE(settings->contains("Carmadel_Missing"));
    EXPECT_EQ(settings->string("Carmadel_Missing"), std::nullopt);
    EXPECT_FALSE(settings->boolean("Carmadel_Missing"));
    EXPECT_EQ(settings->number("Carmadel_Missing"), 0);
    EXPECT_EQ(settings->dictionary("Carmadel_Missing"), std::nullopt);
    settings->setString("Carmadel_Gone", QStringLiteral("x"));
    settings->remove("Carmadel_Gone");
    EXPECT_FALSE(settings->contains("Carmadel_Gone"));
    // A value of the wrong kind reads like a missing one here: text gives 0 as a number and
    // nullopt as data.
    settings->setString("Carmadel_NotANumber", QStringLiteral("abc"));
    EXPECT_EQ(settings->number("Carmadel_NotANumber"), 0);
    EXPECT_EQ(settings->data("Carmadel_NotANumber"), std::nullopt);
}

TEST_P(SettingsBackends, SafeFromSeveralThreads)
{
    auto settings = make();
    std::vector<std::thread> workers;
    workers.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // Each thread writes its own key and reads its neighbour's, thread 3 that of thread 0, so
        // reads and writes of one key overlap. The value read depends on timing and is not
        // checked.
        workers.emplace_back([&settings, t] {
            for (int i = 0; i < 200; ++i) {
                settings->setInteger(QStringLiteral("Carmadel_T%1").arg(t), i);
                settings->integer(QStringLiteral("Carmadel_T%1").arg((t + 1) % 4));
            }
        });
    }
    // The threads hold `settings` by reference, so they must end before it does. Each key has one
    // writer, so after the joins its value is certain to be the last one, 199.
    for (auto &worker : workers)
        worker.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(settings->integer(QStringLiteral("Carmadel_T%1").arg(t)), 199);
}

// A file QSettings cannot parse would read as empty and be written over at
// the first change: a paired computer would start unpaired, its pairing gone.
TEST(IniSettings, AnUnreadableFileIsKeptBesideAndNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Carmadel.ini"));
    const LogSince log;
    QStringList kept;
    // The second round finds the name ".unreadable" taken and has to pick ".unreadable-2". Fixed
    // seeds make the bytes the same on every run but different between the rounds.
    for (const quint32 seed : {1u, 2u}) {
        QByteArray junk(4096, Qt::Uninitialized);
        QRandomGenerator generator(seed);
        // The count is in 32-bit words: 4096 / 4 = 1024 fills the whole buffer.
        generator.fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
        file.close();
        {
            // Destroyed before the checks below, so they see what it left on disk.
            Platform::QSettingsSettings settings(path);
            EXPECT_FALSE(settings.contains(QStringLiteral("Carmadel_DeviceId")));
            settings.setString(QStringLiteral("Carmadel_DeviceId"), QStringLiteral("dev_new"));
        }
        kept.append(path + (seed == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-2")));
        EXPECT_EQ(readAll(kept.constLast()), junk) << "the original bytes are kept";
        EXPECT_EQ(Platform::QSettingsSettings(path).string(QStringLiteral("Carmadel_DeviceId")),
                  QStringLiteral("dev_new"));
    }
    const QStringList lines = log.lines(QStringLiteral("SETTINGS_UNREADABLE"));
    ASSERT_EQ(lines.size(), 2);
    // The comma matters: the kept file's name begins with `path` too, so without it that name
    // alone would satisfy the first check.
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).contains(path + u',') && lines.at(i).contains(kept.at(i))) << lines.at(i).toStdString();
}

// The values stay in memory; the log says once that they are not saved.
TEST(IniSettings, AFolderThatCannotBeWrittenIsLoggedOnce)
{
    QTemporaryDir dir;
    // A file where the folder should be: no account, root included, can write there.
    QFile(dir.filePath(QStringLiteral("Carmadel"))).open(QIODevice::WriteOnly);
    const LogSince log;
    Platform::QSettingsSettings settings(dir.filePath(QStringLiteral("Carmadel/Carmadel.ini")));
    // The value changes each round, so there is something new to save each time, yet only the
    // first failure may be logged.
    for (int i = 0; i < 3; ++i) {
        settings.setInteger(QStringLiteral("Carmadel_UsageToday"), i);
        QCoreApplication::processEvents(); // the write QSettings makes on its own
        settings.sync();
    }
    EXPECT_EQ(settings.integer(QStringLiteral("Carmadel_UsageToday")), 2);
    EXPECT_EQ(log.lines(QStringLiteral("SETTINGS_SAVE_FAILED")).size(), 1);
    EXPECT_TRUE(log.lines(QStringLiteral("SETTINGS_UNREADABLE")).isEmpty());
}

// `true` selects the INI backend in make(); the lambda puts Ini or Fake in the test names in place
// of an index.
INSTANTIATE_TEST_SUITE_P(, SettingsBackends, ::testing::Values(true, false),
                         [](const auto &instance) { return instance.param ? "Ini" : "Fake"; });
