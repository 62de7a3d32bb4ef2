#pragma once

#include "kitbutton.h"

#include <QColor>
#include <QString>

#include <optional>

// The large full-width button of the screens: a bold title, optionally after
// an icon, on a rounded surface whose colours follow its style. The whole
// frame takes clicks; clicked() is the button's action. Narrower than its
// one-line title, the title wraps and the button grows taller.
class BigButton : public KitButton
{
    Q_OBJECT
    // What the layout check reads to find fallback pictures.
    Q_PROPERTY(QString iconName READ iconName CONSTANT)

public:
    using Look = ButtonLook;
    // Outlined wins over filled; an unfilled coral button uses the coral
    // tint surface, any other unfilled tint a 12 % wash of itself. A tint
    // too light to carry text is deepened until the title stands out from
    // its face (white on a filled face, the tint on its wash).
    static Look look(const QColor &tint, bool filled, bool outlined);

    BigButton(const QString &title, const std::optional<QString> &systemImage, const QColor &tint, bool filled,
              bool outlined, QWidget *parent = nullptr);

    QString iconName() const { return m_iconName.value_or(QString()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    // The room beside the title: the side padding and the icon.
    int besideTitle() const;
    // The title laid out in `width`, wrapped when it does not fit one line.
    QRect titleBox(int width) const;

    std::optional<QString> m_iconName;
    Look m_look;
};
