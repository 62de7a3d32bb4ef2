#include "Platform/fake/fakesettings.h"
#include "Platform/linux/qsettingssettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {
// Each case runs against the INI backend (written, then read back by a new
// instance, as after a restart) and the fake.
class SettingsBackends : public ::testing::TestWithParam<bool>
{
protected:
    std::unique_ptr<Platform::Settings> make()
    {
        if (GetParam())
            return std::make_unique<Platform::QSettingsSettings>(m_dir.filePath(QStringLiteral("Carmadel.conf")));
        if (!m_fake)
            m_fake = std::make_shared<Platform::FakeSettings>();
        return std::make_unique<Shared>(m_fake);
    }

private:
    struct Shared final : Platform::Settings
    {
        explicit Shared(std::shared_ptr<Platform::FakeSettings> fake) : fake(std::move(fake)) {}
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
        auto settings = make();
        settings->setString("Carmadel_Text", QStringLiteral("xin chào, {b}"));
        settings->setBoolean("Carmadel_Flag", true);
        settings->setNumber("Carmadel_Double", 0.1 + 0.2);
        settings->setInteger("Carmadel_Int", -9007199254740993LL);
        settings->setDictionary("Carmadel_Dict", {{"a", 1}, {"b", QStringLiteral("x")}});
        settings->setData("Carmadel_Data", QByteArray("\x00\xff{}", 4));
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
    settings->setString("Carmadel_NotANumber", QStringLiteral("abc"));
    EXPECT_EQ(settings->number("Carmadel_NotANumber"), 0);
    EXPECT_EQ(settings->data("Carmadel_NotANumber"), std::nullopt);
}

TEST_P(SettingsBackends, SafeFromSeveralThreads)
{
    auto settings = make();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&settings, t] {
            for (int i = 0; i < 200; ++i) {
                settings->setInteger(QStringLiteral("Carmadel_T%1").arg(t), i);
                settings->integer(QStringLiteral("Carmadel_T%1").arg((t + 1) % 4));
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(settings->integer(QStringLiteral("Carmadel_T%1").arg(t)), 199);
}

INSTANTIATE_TEST_SUITE_P(, SettingsBackends, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Ini" : "Fake"; });
