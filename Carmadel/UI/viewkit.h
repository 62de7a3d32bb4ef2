#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Small builders the parent screens share. Every text is plain text.
namespace ViewKit {

// A plain-text label in the interface font; wraps when `wrap` is set.
QLabel *label(const QString &text, qreal pixelSize, QFont::Weight weight = QFont::Normal,
              const QColor &color = QColor(), bool wrap = false);
void setColor(QWidget *widget, const QColor &color);
// A borderless button showing a symbol of the icon set.
QToolButton *iconButton(const QString &symbol, qreal size, const QColor &color);
void setIcon(QAbstractButton *button, const QString &symbol, qreal size, const QColor &color);
// A borderless text button.
QPushButton *linkButton(const QString &text, qreal pixelSize, QFont::Weight weight, const QColor &color);
// A prominent button filled with `tint`.
QPushButton *prominentButton(const QString &text, const QColor &tint);
// Fills `widget`'s background with `color`.
void setBackground(QWidget *widget, const QColor &color);
// Fills `owner` with a frameless scroll area around a cream page and returns
// the page's column, with `margin` on every side and `spacing` between items.
QVBoxLayout *scrollColumn(QWidget *owner, int margin, int spacing);
// Removes and deletes every item of `layout`.
void clear(QLayout *layout);

} // namespace ViewKit
