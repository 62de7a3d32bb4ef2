#include "Desktop/toastpanel.h"

#include "UI/uifont.h"

#include "Platform/fake/fakewindowshape.h"
#include "Platform/fake/virtualtime.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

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
    Platform::VirtualTime time;
    Platform::FakeWindowShape shape;
    ToastPanel toasts{time, shape};
};

} // namespace

TEST(ToastPanelOrigin, TopRightInsideTheAvailableArea)
{
    struct Case
    {
        QRect available;
        QSize panel;
        QPoint origin;
    } cases[] = {
        {{0, 0, 1920, 1080}, {356, 90}, {1920 - 356 - 12, 12}},
        {{0, 27, 1440, 873}, {356, 120}, {1440 - 356 - 12, 39}},          // below a top panel
        {{1920, 0, 1280, 1024}, {356, 90}, {1920 + 1280 - 356 - 12, 12}}, // a second screen to the right
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToastPanel::origin(c.available, c.panel), c.origin) << c.available.x() << "," << c.available.y();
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

    shape.setShowsThroughClearPixels(false);
    toasts.show(u"Parents locked the computer"_qs, u"Time for a break"_qs);
    ASSERT_EQ(shape.visibleShapes().size(), 1);
    const QRegion cut = shape.visibleShapes().constFirst();
    const QRect card = toasts.panel()->rect().adjusted(ToastPanel::margin, ToastPanel::margin, -ToastPanel::margin,
                                                       -ToastPanel::margin);
    EXPECT_TRUE(cut.contains(card.center()));
    EXPECT_TRUE(cut.contains(card.topLeft() + QPoint(20, 0))) << "the card's top edge";
    EXPECT_FALSE(cut.contains(QPoint(ToastPanel::margin / 2, card.center().y()))) << "the margin";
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
    QPointer<QWidget> first = toasts.panel();
    time.advance(2);
    toasts.show(u"Second"_qs, QString());
    QPointer<QWidget> second = toasts.panel();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_TRUE(second->isVisible());

    time.advance(4.9); // 6.9 s after the first
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    time.advance(0.2); // 7.1 s after the first, 5.1 s after the second
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull()) << "a toast that went is destroyed at once, with its window";
    EXPECT_EQ(time.activeTimerCount(), 0);
}

// A toast that goes releases the font engines behind its text; the next toast,
// and a window that stayed on screen, draw their text as before.
TEST_F(Toast, TextDrawsAlikeAfterAToastReleasedItsFonts)
{
    QLabel window(u"Tom & Jerry, 12:30"_qs);
    window.setFont(UiFont::font(14));
    window.adjustSize();
    const QImage windowBefore = window.grab().toImage();

    const QString title = u"Parents locked the computer"_qs;
    const QString body = u"Time for a break · Giờ nghỉ · 休息一下"_qs;
    toasts.show(title, body);
    const QImage before = toasts.panel()->grab().toImage();
    time.advance(ToastPanel::shownSeconds + 0.1);
    ASSERT_EQ(toasts.panel(), nullptr);

    toasts.show(title, body);
    EXPECT_EQ(toasts.panel()->grab().toImage(), before);
    EXPECT_EQ(window.grab().toImage(), windowBefore);
}
