#pragma once

#include <QAbstractButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Widget tests' helpers: every screen is drawn offscreen.
namespace ScreenTesting {

inline constexpr int waitMs = 20'000;

// The first widget of this type under `root` that shows `text`.
template <typename T>
T *findWithText(QWidget *root, const QString &text)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->text() == text)
            return widget;
    }
    return nullptr;
}

// The first widget of this type under `root` that shows `text` and is not
// hidden.
template <typename T>
T *findShownWithText(QWidget *root, const QString &text)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->text() == text && widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

inline void showOffscreen(QWidget &widget, QSize size)
{
    widget.resize(size);
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
}

inline void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace ScreenTesting
