/*
 * Puts real alert sheets on screen through MessageBoxPrompter and checks the text they show and
 * the button index that comes back. Each case asks anew, finds its sheet among the application's
 * top-level windows, answers it by click or key, then flushes deferred deletions so that the next
 * case does not find the old sheet. The same prompter serves all the cases, and its toast callback
 * fills a list that is compared at the end.
 */
#include "Desktop/messageboxprompter.h"

#include "UI/confirmation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

AnswerSheet *openSheet()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *sheet = qobject_cast<AnswerSheet *>(widget); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

QStringList labels(const QWidget &sheet)
{
    QStringList texts;
    for (const QLabel *label : sheet.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

TEST(MessageBoxPrompter, ShowsOutsideTextAsWrittenAndReportsTheButton)
{
    QStringList toasts;
    MessageBoxPrompter prompter([&](const QString &title, const QString &body) { toasts.append(title + u'|' + body); });
    const UpdatePrompter::Alert alert{QStringLiteral("Carmadel <i>2</i>"),
                                      QStringLiteral("<b>Notes</b> & more"),
                                      {QStringLiteral("Update now"), QStringLiteral("Later")}};
    const struct
    {
        const char *name;
        std::function<void(AnswerSheet *)> act;
        int expected;
    } cases[] = {
        {"first button", [](AnswerSheet *sheet) { sheet->buttons().at(0)->click(); }, 0},
        {"second button", [](AnswerSheet *sheet) { sheet->buttons().at(1)->click(); }, 1},
        {"Enter at once", [](AnswerSheet *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 0},
        {"closed with Escape", [](AnswerSheet *sheet) { QTest::keyClick(sheet, Qt::Key_Escape); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // -1 is no button's index, so a callback that never ran cannot pass for button 0; the
        // counter shows one that ran twice.
        int answered = -1;
        int answers = 0;
        prompter.ask(alert, [&](int index) {
            answered = index;
            ++answers;
        });
        const QPointer<AnswerSheet> sheet = openSheet();
        ASSERT_TRUE(sheet);
        sheet->activateWindow();
        // The Return case types into whatever has the focus, so the first button must hold it
        // before a case acts. Activation arrives through the event loop, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == sheet->buttons().at(0); }, 2000));
        EXPECT_TRUE(labels(*sheet).contains(alert.message));
        EXPECT_TRUE(labels(*sheet).contains(alert.informative));
        for (const QLabel *label : sheet->findChildren<QLabel *>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);

        c.act(sheet);
        EXPECT_EQ(answered, c.expected);
        EXPECT_EQ(answers, 1);
        // Deferred deletions are posted events. Sending them here turns the QPointer null before
        // the check, without a return to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(sheet) << "the sheet deletes itself";
    }

    prompter.toast(QStringLiteral("Carmadel 2 is available"), QStringLiteral("hint"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Carmadel 2 is available|hint")});
}

} // namespace
