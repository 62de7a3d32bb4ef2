/*
 * Checks the line format that carries a toast to another process, and the reader that shows the
 * toasts there. The fixture owns a pipe: the test writes to one end, the reader reads the other
 * and reports through callbacks that fill shown and ended. Reading needs the real event loop,
 * while the five seconds a toast stays are counted on virtual time that the test moves on.
 */
#include "Shell/toastchannel.h"

#include "Platform/fake/virtualtime.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Toast = ToastChannel::Toast;

// The reader reading from a pipe that the test writes as the agent does.
class ToastReader : public testing::Test
{
protected:
    ToastReader()
    {
        // EXPECT and not ASSERT, which returns from the function and does not compile in a
        // constructor.
        EXPECT_EQ(::pipe2(m_pipe, O_CLOEXEC), 0);
        reader.emplace(m_pipe[0],
                       ToastChannel::Reader::Collaborators{time, 5.0,
                                                           [this](const Toast &toast) { shown.append(toast); },
                                                           [this](int code) { ended.append(code); }});
    }
    ~ToastReader() override
    {
        // The reader goes before the descriptor it reads from is closed.
        reader.reset();
        closeInput();
        ::close(m_pipe[0]);
    }

    void write(const QByteArray &bytes) { ASSERT_EQ(::write(m_pipe[1], bytes.data(), bytes.size()), bytes.size()); }
    void closeInput()
    {
        // The exchange marks the end as closed, so the destructor's call does nothing after a test
        // has closed it.
        if (m_pipe[1] >= 0)
            ::close(std::exchange(m_pipe[1], -1));
    }
    bool waitForShown(qsizetype count)
    {
        return QTest::qWaitFor([&] { return shown.size() >= count; }, 5'000);
    }

    int m_pipe[2] = {-1, -1};
    Platform::VirtualTime time;
    QList<Toast> shown;
    QList<int> ended;
    std::optional<ToastChannel::Reader> reader;
};

const Toast locked{u"Parents locked the computer"_qs, u"Time for a break"_qs, DesktopLang::vi};

} // namespace

TEST(ToastLine, CarriesAnyTextsOnOneLine)
{
    const Toast cases[] = {
        locked,
        {u"Title"_qs, QString(), DesktopLang::zh},
        {u"Two\nlines \"quoted\" \\ <b>x</b>"_qs, u"Giờ nghỉ · 休息一下 🎈"_qs, DesktopLang::pl},
    };
    for (const Toast &toast : cases) {
        const QByteArray line = toast.line();
        // A line break within a text has to be escaped, since the raw byte ends the line.
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(Toast::fromLine(line.chopped(1)), toast) << line.constData();
    }
}

TEST(ToastLine, ALineThatHoldsNoToastIsNothing)
{
    const char *cases[] = {
        "",
        "not json",
        "[]",
        R"({"title":"T","body":"B"})",
        R"({"title":"T","body":"B","lang":"xx"})",
        R"({"title":1,"body":"B","lang":"en"})",
        R"({"body":"B","lang":"en"})",
    };
    // Broken JSON, a missing field, a wrong type and an unknown language all give no toast.
    for (const char *line : cases)
        EXPECT_EQ(Toast::fromLine(line), std::nullopt) << line;
}

TEST(ToastChannelFlag, OnlyAfterTheProgramName)
{
    EXPECT_TRUE(ToastChannel::isToastProcess({u"carmadel"_qs, u"--toast"_qs, u"-platform"_qs, u"xcb"_qs}));
    // The first entry is the program name, so a flag in that place does not count.
    EXPECT_FALSE(ToastChannel::isToastProcess({u"--toast"_qs}));
    EXPECT_FALSE(ToastChannel::isToastProcess({u"carmadel"_qs, u"--background"_qs}));
}

TEST_F(ToastReader, EachToastReplacesTheLastAndTheProcessEndsOnceTheLastHasGone)
{
    write(locked.line());
    ASSERT_TRUE(waitForShown(1));
    time.advance(3);

    // A line that comes in pieces, after one that holds no toast.
    const Toast second{u"Second"_qs, QString(), DesktopLang::en};
    const QByteArray line = second.line();
    // Five bytes of the line arrive with the garbage and the rest in a second write, so the reader
    // has to keep an unfinished line.
    write("garbage\n" + line.first(5));
    write(line.sliced(5));
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(shown, (QList<Toast>{locked, second}));

    time.advance(4.9); // 7.9 s after the first
    EXPECT_TRUE(ended.isEmpty());
    time.advance(0.2); // 5.1 s after the second
    EXPECT_EQ(ended, QList<int>{0});
}

TEST_F(ToastReader, EndsAtOnceWhenTheAgentClosesItsInput)
{
    write(locked.line());
    ASSERT_TRUE(waitForShown(1));
    closeInput();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 5'000));
    EXPECT_EQ(ended, QList<int>{0});
    // The toast's five seconds had not run out when the input closed, so its timer has to be gone
    // too.
    EXPECT_EQ(time.activeTimerCount(), 0);
}
