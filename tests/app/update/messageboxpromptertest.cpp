/*
 * Opens real message boxes through the prompter, answers each as a user would and checks the index
 * that comes back. Text from outside must show as written, with its markup visible and not
 * applied. The cases share one prompter, so each box has to be gone before the next question.
 */
#include "Update/messageboxprompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Looks at visible boxes only and gives null if there is none.
QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Matches the whole label and gives null if no button has it.
QAbstractButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *candidate : box->buttons()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

TEST(MessageBoxPrompter, ShowsOutsideTextAsWrittenAndReportsTheButton)
{
    QStringList toasts;
    MessageBoxPrompter prompter([&](const QString &title, const QString &body) { toasts.append(title + u'|' + body); });
    const UpdatePrompter::Alert alert{QStringLiteral("Carmadel <i>2</i>"),
                                      QStringLiteral("<b>Notes</b> & more"),
                                      {QStringLiteral("Update now"), QStringLiteral("Later")}};
    // The index follows the order of the alert's buttons. Escape counts as the last one, here 1
    // for "Later".
    const struct
    {
        const char *name;
        std::function<void(QMessageBox *)> act;
        int expected;
    } cases[] = {
        {"first button", [](QMessageBox *box) { button(box, QStringLiteral("Update now"))->click(); }, 0},
        {"second button", [](QMessageBox *box) { button(box, QStringLiteral("Later"))->click(); }, 1},
        {"closed with Escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stands for no answer yet, as neither button has this index.
        int answered = -1;
        prompter.ask(alert, [&answered](int index) { answered = index; });
        // Becomes null by itself when the box is deleted, which the end of the round relies on.
        const QPointer<QMessageBox> box = openBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), alert.message);
        // The informative text is escaped instead of being set as plain text; a search, not a
        // comparison, leaves room for other markup around it.
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("&lt;b&gt;Notes&lt;/b&gt; &amp; more")))
            << box->informativeText().toStdString();
        EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), button(box, QStringLiteral("Update now")));

        c.act(box);
        EXPECT_EQ(answered, c.expected);
        // A deferred delete normally waits for the event loop, which doesn't run here, so it is
        // delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box) << "the box deletes itself";
    }

    prompter.toast(QStringLiteral("Carmadel 2 is available"), QStringLiteral("hint"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Carmadel 2 is available|hint")});
}

} // namespace
