/*
 * Checks toasts drawn in this process, then toasts handed to a child process. Expiry runs on
 * virtual time, which moves only when a test advances it, while the process tests wait in real
 * time for files that a shell script writes into a temporary folder. panel() is null while no card
 * is drawn here, and that is how the tests tell a toast that expired or went to the process from
 * one on screen.
 */
#include "Desktop/toastpanel.h"

#include "Shell/toastchannel.h"
#include "UI/uifont.h"

#include "Platform/fake/fakewindowshape.h"
#include "Platform/fake/virtualtime.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Labels come in the order they were added, title before body, and the comparisons below count on
// that.
QStringList texts(const QWidget *panel)
{
    QStringList result;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        result.append(label->text());
    return result;
}

class Toast : public ::testing::Test
{
protected:
    // Declared before the panel that is given them, so both are still there while it is destroyed.
    Platform::VirtualTime time;
    Platform::FakeWindowShape shape;
    ToastPanel toasts{time, shape};
};

} // namespace

// Top left, where no desktop notification goes: the card never covers the
// notification that repeats its text.
TEST(ToastWindowOrigin, TopLeftInsideTheAvailableArea)
{
    struct Case
    {
        QRect available;
        QPoint origin;
    } cases[] = {
        {{0, 0, 1920, 1080}, {12, 12}},
        {{0, 27, 1440, 873}, {12, 39}},           // below a top panel
        {{70, 0, 1850, 1080}, {82, 12}},          // beside a dock on the left
        {{1920, 0, 1280, 1024}, {1920 + 12, 12}}, // a second screen to the right
    };
    // The distance is measured from the corner of the available area, not of the screen: 27 + 12 =
    // 39 below the panel, 70 + 12 = 82 beside the dock.
    for (const auto &c : cases)
        EXPECT_EQ(ToastWindow::origin(c.available), c.origin) << c.available.x() << "," << c.available.y();
}

TEST_F(Toast, FloatingCardThatTakesNoFocusOrClicks)
{
    toasts.show(u"Parents locked the computer"_qs, u"Time for a break"_qs);
    QWidget *panel = toasts.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->width(), 356);
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(texts(panel), (QStringList{u"Parents locked the computer"_qs, u"Time for a break"_qs}));
}

// Where the display cannot blend a window's clear pixels with what lies
// behind (X11 without a compositing manager), they would show black.
TEST_F(Toast, WhereTheDisplayCannotShowThroughThePanelIsCutToItsCard)
{
    toasts.show(u"Parents locked the computer"_qs, u"Time for a break"_qs);
    EXPECT_TRUE(shape.visibleShapes().isEmpty());

    // The first card is up already and stays uncut, so another toast is shown after the switch.
    shape.setShowsThroughClearPixels(false);
    toasts.show(u"Parents locked the computer"_qs, u"Time for a break"_qs);
    ASSERT_EQ(shape.visibleShapes().size(), 1);
    const QRegion cut = shape.visibleShapes().constFirst();
    // The panel is larger than its card by the margin on each side; the card's own rectangle is
    // what the cut should follow.
    const QRect card = toasts.panel()->rect().adjusted(ToastWindow::margin, ToastWindow::margin, -ToastWindow::margin,
                                                       -ToastWindow::margin);
    EXPECT_TRUE(cut.contains(card.center()));
    // 20 pixels along the edge is past the rounding, so this point belongs to the card, while 2
    // pixels in from a corner still lies outside the curve.
    EXPECT_TRUE(cut.contains(card.topLeft() + QPoint(20, 0))) << "the card's top edge";
    EXPECT_FALSE(cut.contains(QPoint(ToastWindow::margin / 2, card.center().y()))) << "the margin";
    EXPECT_FALSE(cut.contains(card.topLeft() + QPoint(2, 2))) << "the card's rounded-off corner";
    EXPECT_FALSE(cut.contains(card.bottomRight() - QPoint(2, 2))) << "the card's rounded-off corner";
}

TEST_F(Toast, BodyIsOptionalAndLongTextWrapsIntoATallerCard)
{
    toasts.show(u"Title"_qs, QString());
    const int titleOnly = toasts.panel()->height();
    EXPECT_EQ(texts(toasts.panel()), QStringList{u"Title"_qs});

    toasts.show(u"Title"_qs, u"Body"_qs);
    const int withBody = toasts.panel()->height();
    // A body need not make the card taller; only the wrapped text further down must.
    EXPECT_GE(withBody, titleOnly);
    EXPECT_EQ(texts(toasts.panel()), (QStringList{u"Title"_qs, u"Body"_qs}));

    toasts.show(u"Title"_qs, QString(u"A long message that goes on and on "_qs).repeated(8));
    EXPECT_GT(toasts.panel()->height(), withBody);
    EXPECT_EQ(toasts.panel()->width(), 356);
}

TEST_F(Toast, TextFromOutsideShowsAsTyped)
{
    toasts.show(u"<b>Tom</b> & Jerry"_qs, u"<i>x</i>"_qs);
    for (const QLabel *label : toasts.panel()->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(texts(toasts.panel()), (QStringList{u"<b>Tom</b> & Jerry"_qs, u"<i>x</i>"_qs}));
}

TEST_F(Toast, HidesAfterFiveSecondsAndANewerToastKeepsItsOwnTime)
{
    toasts.show(u"First"_qs, QString());
    // Guarded pointers turn null when a card is destroyed, so the test can look at it after it
    // went.
    QPointer<QWidget> first = toasts.panel();
    time.advance(2);
    toasts.show(u"Second"_qs, QString());
    QPointer<QWidget> second = toasts.panel();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_TRUE(second->isVisible());

    // Had the second toast kept the first one's timer, it would have gone 5 s after the first,
    // only 3 s into its own time.
    time.advance(4.9); // 6.9 s after the first
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    time.advance(0.2); // 7.1 s after the first, 5.1 s after the second
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull()) << "a toast that went is destroyed at once, with its window";
    // Neither toast leaves a timer behind, not even the first, which was replaced before its time
    // was up.
    EXPECT_EQ(time.activeTimerCount(), 0);
}

// A toast that goes releases the font engines behind its text; the next toast,
// and a window that stayed on screen, draw their text as before.
TEST_F(Toast, TextDrawsAlikeAfterAToastReleasedItsFonts)
{
    QLabel window(u"Tom & Jerry, 12:30"_qs);
    window.setFont(UiFont::font(14));
    window.adjustSize();
    // Taken before any toast exists, to compare with once one has come and gone.
    const QImage windowBefore = window.grab().toImage();

    const QString title = u"Parents locked the computer"_qs;
    // Latin, Vietnamese and Chinese together can call for fallback fonts, so that more than one
    // font engine is in play.
    const QString body = u"Time for a break · Giờ nghỉ · 休息一下"_qs;
    toasts.show(title, body);
    const QImage before = toasts.panel()->grab().toImage();
    // Just past the limit, so the card and its fonts are gone before the same toast is shown
    // again.
    time.advance(ToastWindow::shownSeconds + 0.1);
    ASSERT_EQ(toasts.panel(), nullptr);

    toasts.show(title, body);
    EXPECT_EQ(toasts.panel()->grab().toImage(), before);
    EXPECT_EQ(window.grab().toImage(), windowBefore);
}

namespace {

// Toasts handed to a stand-in for the toast job: a shell that notes its
// process id and runs `script` with the test's folder as $1.
class ToastByProcess : public ::testing::Test
{
protected:
    void use(const QString &script)
    {
        // $$ is the shell's own process id. Each start appends a line, so the number of lines is
        // also the number of processes started.
        const QString started = uR"(echo $$ >> "$1/started"; )"_qs;
        // With sh -c the first argument after the script becomes $0 and the next one $1, so
        // "toast" only fills the name and the folder lands in $1. A panel from an earlier call is
        // destroyed first.
        toasts.emplace(time, shape,
                       ToastProcess::Program{u"/bin/sh"_qs, {u"-c"_qs, started + script, u"toast"_qs, dir.path()}});
    }

    QByteArrayList lines(const QString &name) const
    {
        QFile file(dir.filePath(name));
        // A file the script has not made yet counts as no lines, so that waiting can start before
        // it exists.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // "a\nb\n" splits into "a", "b" and an empty rest, which gives two lines; "a\nb" gives
        // one, since b may be incomplete. An empty file splits into one empty piece, so there is
        // always a last one to remove.
        QByteArrayList all = file.readAll().split('\n');
        all.removeLast(); // after the last newline: nothing, or a line still being written
        return all;
    }

    bool waitForLines(const QString &name, qsizetype count) const
    {
        return QTest::qWaitFor([&] { return lines(name).size() >= count; }, 10'000);
    }

    QTemporaryDir dir;
    Platform::VirtualTime time;
    Platform::FakeWindowShape shape;
    // Optional, so that a test can choose the program first and destroy the panel midway. As the
    // last member it goes before the folder its process writes to.
    std::optional<ToastPanel> toasts;
};

} // namespace

TEST_F(ToastByProcess, ToastsGoToTheRunningProcessAndItEndsWithThePanel)
{
    // cat reads until its input is closed, so the process stays up between toasts and ends when
    // the panel lets go of it.
    use(uR"(cat >> "$1/input")"_qs);
    toasts->show(u"Parents locked the computer"_qs, u"Time for a break\n<b>now</b>"_qs);
    ASSERT_TRUE(waitForLines(u"input"_qs, 1));
    toasts->show(u"Second"_qs, QString());
    ASSERT_TRUE(waitForLines(u"input"_qs, 2));

    const QByteArrayList input = lines(u"input"_qs);
    const DesktopLang lang = DesktopLang::current();
    // The line break in the body must not split the toast: each one arrives as a single line and
    // reads back to the same text, with the language sent along.
    EXPECT_EQ(ToastChannel::Toast::fromLine(input.at(0)),
              (ToastChannel::Toast{u"Parents locked the computer"_qs, u"Time for a break\n<b>now</b>"_qs, lang}));
    EXPECT_EQ(ToastChannel::Toast::fromLine(input.at(1)), (ToastChannel::Toast{u"Second"_qs, QString(), lang}));
    ASSERT_EQ(lines(u"started"_qs).size(), 1) << "one process for both toasts";
    EXPECT_EQ(toasts->panel(), nullptr) << "nothing drawn here";

    const pid_t pid = lines(u"started"_qs).constFirst().toInt();
    toasts.reset();
    // Signal 0 sends nothing and just asks whether the process exists. An ended process that
    // nobody has waited for would still be found, so the panel must have reaped it as well.
    EXPECT_NE(::kill(pid, 0), 0) << "the toast process outlived the panel";
}

TEST_F(ToastByProcess, AToastWhoseProcessCannotStartOrEndsBeforeItWentIsDrawnHere)
{
    struct Case
    {
        const char *what;
        std::optional<QString> script; // nothing: no program to start
    } cases[] = {
        {"no program", std::nullopt},
        {"ends at once", u"exit 0"_qs},
        {"crashes after reading the toast", uR"(read line; kill -SEGV $$)"_qs},
    };
    for (const Case &c : cases) {
        if (c.script)
            use(*c.script);
        else
            toasts.emplace(time, shape, ToastProcess::Program{dir.filePath(u"missing"_qs), {}});
        toasts->show(u"Title"_qs, u"Body"_qs);
        // Virtual time stands still during this real wait, so the toast cannot expire before the
        // failure is noticed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return toasts->panel() != nullptr; }, 10'000)) << c.what;
        EXPECT_EQ(texts(toasts->panel()), (QStringList{u"Title"_qs, u"Body"_qs})) << c.what;
        // Drawn here after all, the toast still goes by the usual time.
        time.advance(ToastWindow::shownSeconds + 0.1);
        EXPECT_EQ(toasts->panel(), nullptr) << c.what;
        toasts.reset();
    }
}

TEST_F(ToastByProcess, AProcessThatEndsAfterItsToastWentLeavesNothingToDrawHere)
{
    // Opening a named pipe for reading blocks until a writer comes, so the script hangs at its
    // second read and the test decides when the process ends.
    ASSERT_EQ(::mkfifo(qPrintable(dir.filePath(u"end"_qs)), 0600), 0);
    use(uR"(read line; read end < "$1/end")"_qs);
    toasts->show(u"Title"_qs, QString());
    ASSERT_TRUE(waitForLines(u"started"_qs, 1));
    // The toast's time runs out while its process is still alive, the reverse of the cases above.
    time.advance(ToastWindow::shownSeconds + 0.1);

    // The stand-in ends once the test writes to its pipe.
    int end = -1;
    // A non-blocking open for writing fails as long as nobody has the pipe open for reading, so it
    // is tried again until the script has got there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (end = ::open(qPrintable(dir.filePath(u"end"_qs)), O_WRONLY | O_NONBLOCK)) >= 0; }, 10'000));
    ASSERT_EQ(::write(end, "\n", 1), 1);
    ::close(end);
    const pid_t pid = lines(u"started"_qs).constFirst().toInt();
    // Reaped (gone from the process table) once its end has been seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 10'000));
    // Runs what the end of the process may have queued, so that a card drawn late would be caught
    // by the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts->panel(), nullptr);
}
