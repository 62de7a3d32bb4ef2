/*
 * Creates ready-styled labels, buttons and scrolling pages, and restyles or empties existing ones.
 * Colours go through a widget's own palette and fonts through UiFont. The label and button
 * builders return widgets without a parent, so the caller must put them into a layout or give them
 * one; scrollColumn() attaches its parts to the given owner.
 */
#include "viewkit.h"

#include "UI/brand.h"
#include "UI/cmicon.h"
#include "UI/uifont.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace ViewKit {

QLabel *label(const QString &text, qreal pixelSize, QFont::Weight weight, const QColor &color, bool wrap)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(UiFont::font(pixelSize, weight));
    label->setWordWrap(wrap);
    // The default QColor is invalid and leaves the label with the palette it inherits.
    if (color.isValid())
        setColor(label, color);
    return label;
}

// Sets three roles because widgets draw text with different ones: labels use WindowText, buttons
// ButtonText and input fields Text.
void setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setIcon(QAbstractButton *button, const QString &symbol, qreal size, const QColor &color)
{
    // The pixmap is sized in device pixels but painted in logical ones: a size of 18 at a ratio of
    // 1.5 gives 27 pixels a side, and the painter still works from 0 to 18.
    const qreal ratio = button->devicePixelRatioF();
    QPixmap pixmap(QSize(qRound(size * ratio), qRound(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        CmIcon::paint(painter, QRectF(0, 0, size, size), CmIcon::nameForSymbol(symbol), color);
    }
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(qRound(size), qRound(size)));
}

QToolButton *iconButton(const QString &symbol, qreal size, const QColor &color)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    setIcon(button, symbol, size, color);
    return button;
}

QPushButton *linkButton(const QString &text, qreal pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    // In a dialog, an auto-default button could be triggered by Enter.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(UiFont::font(pixelSize, weight));
    setColor(button, color);
    return button;
}

QPushButton *prominentButton(const QString &text, const QColor &tint)
{
    auto *button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setFont(UiFont::font(13, QFont::DemiBold));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, tint);
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    return button;
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without this, a plain child widget doesn't paint its Window colour.
    widget->setAutoFillBackground(true);
}

// Widgets are deleted at once, not later, so a widget inside the layout must not call this from
// its own signal.
void clear(QLayout *layout)
{
    // takeAt() detaches the item and returns null once the layout is empty. An item doesn't own
    // its widget, so that is deleted separately. A nested layout is its own item: it is emptied
    // first and then deleted as `item`.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}

// `owner` must not have a layout yet, as a widget accepts only one.
QVBoxLayout *scrollColumn(QWidget *owner, int margin, int spacing)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    setBackground(page, Brand::cream);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    // QScrollArea needs the page's layout to be in place before it takes the page.
    scroll->setWidget(page);
    return column;
}

} // namespace ViewKit
