/*
 * Runs several channels in one process against a shared temporary folder, so that they compete as
 * separate instances would. One claim holds at a time; a channel whose claim failed sends to the
 * holder and hears its answer. When the holder is destroyed, the waiting successor takes over.
 */
#include "Platform/linux/localinstancechannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int waitMs = 20'000;
using Message = Platform::InstanceChannel::Message;

class LocalInstanceChannelTest : public testing::Test
{
protected:
    LocalInstanceChannelTest()
    {
        // Mode 0700, as the XDG specification asks of a runtime directory.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<Platform::LocalInstanceChannel> channel()
    {
        // The same folder and name on each call make the channels rivals; the name also gives the
        // socket file its name.
        return std::make_unique<Platform::LocalInstanceChannel>(runtime.path(), QStringLiteral("com.carmadel.test"));
    }

    QTemporaryDir runtime;
};

TEST_F(LocalInstanceChannelTest, OnlyTheFirstClaimHoldsUntilItIsGone)
{
    auto first = channel();
    auto second = channel();
    EXPECT_TRUE(first->claim());
    EXPECT_FALSE(second->claim());
    // Destroying the holder frees the claim, and a channel refused before may try again.
    first.reset();
    EXPECT_TRUE(second->claim());
}

// A test process is its own peer: the same user and the same executable.
TEST_F(LocalInstanceChannelTest, AHandOffIsAnsweredWithShowAndTheSuccessorTakesOver)
{
    auto running = channel();
    ASSERT_TRUE(running->claim());
    auto successor = channel();
    ASSERT_FALSE(successor->claim());

    QSignalSpy atRunning(running.get(), &Platform::InstanceChannel::received);
    QSignalSpy atSuccessor(successor.get(), &Platform::InstanceChannel::received);
    successor->send(Message::handoff);
    ASSERT_TRUE(atRunning.wait(waitMs));
    EXPECT_EQ(atRunning.at(0).at(0).value<Message>(), Message::handoff);

    running->answerShow();
    ASSERT_TRUE(atSuccessor.wait(waitMs));
    EXPECT_EQ(atSuccessor.at(0).at(0).value<Message>(), Message::show);

    // The running instance ends; the successor then answers later starts.
    const QString socket = runtime.filePath(QStringLiteral("com.carmadel.test.socket"));
    // The socket must be gone as soon as the destructor returns. It comes back only while qWaitFor
    // runs events, with no second claim() by the test.
    running.reset();
    ASSERT_FALSE(QFile::exists(socket));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, waitMs));
    auto later = channel();
    ASSERT_FALSE(later->claim());
    // A fresh spy, because atSuccessor still holds the earlier show at index 0.
    QSignalSpy shown(successor.get(), &Platform::InstanceChannel::received);
    later->send(Message::show);
    ASSERT_TRUE(shown.wait(waitMs));
    EXPECT_EQ(shown.at(0).at(0).value<Message>(), Message::show);
}

TEST(LocalInstanceChannel, PeerCheck)
{
    // "self" stands for the calling process; "0", which is no process's pid, gives an empty path.
    const QString self = Platform::LocalInstanceChannel::executableOf(QStringLiteral("self"));
    EXPECT_EQ(self, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(Platform::LocalInstanceChannel::executableOf(QStringLiteral("0")).isEmpty());
}

} // namespace
