#pragma once

#include "UI/kitbutton.h"

#include <QAbstractButton>
#include <QList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// What a keyboard user meets in a window: the controls Tab reaches, and
// whether each button among them answers Enter.
namespace KeyboardWalk {

// The widgets the Tab key visits in `window`, once round, starting from
// the first. A control can keep Tab for itself a while (a time field moves
// from the hours to the minutes first).
inline QList<QWidget *> tabCycle(QWidget &window)
{
    QList<QWidget *> reached;
    QTest::keyClick(&window, Qt::Key_Tab);
    for (int step = 0; step < 200; ++step) {
        QWidget *focused = window.focusWidget();
        if (!focused || (reached.size() > 1 && focused == reached.first()))
            break;
        if (!reached.contains(focused))
            reached.append(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return reached;
}

// The controls shown and enabled in `window` that the keyboard must reach:
// widgets that take the focus with Tab and are not part of another one.
inline QList<QWidget *> controls(QWidget &window)
{
    QList<QWidget *> found;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&window) || !widget->isEnabled() || widget->focusProxy()
            || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        bool part = false;
        for (QWidget *up = widget->parentWidget(); up && up != &window; up = up->parentWidget())
            part = part || (up->focusPolicy() & Qt::TabFocus && up->isEnabled());
        if (!part)
            found.append(widget);
    }
    return found;
}

// Tab reaches every control of `window`, and every button among them is one
// of the kit's, which Enter presses.
inline void expectReachable(QWidget &window, const char *what)
{
    const QList<QWidget *> reached = tabCycle(window);
    const QList<QWidget *> all = controls(window);
    EXPECT_FALSE(all.isEmpty()) << what;
    for (QWidget *control : all) {
        EXPECT_TRUE(reached.contains(control)) << what << ": Tab never reaches " << control->metaObject()->className()
                                               << " " << control->objectName().toStdString();
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            EXPECT_NE(qobject_cast<KitButton *>(button), nullptr)
                << what << ": " << button->text().toStdString() << " is not a kit button";
        }
    }
}

} // namespace KeyboardWalk
