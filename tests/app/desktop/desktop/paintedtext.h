#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

// The texts a widget draws itself (its paint event alone, without its
// children): what a delegate, a custom button or a label puts on the screen,
// where, and in which colour.
namespace PaintedText {

struct Run
{
    QString text;
    QRectF box;   // in the widget's coordinates: from the ascent to the descent
    QColor color; // with the painter's opacity in its alpha
};

QList<Run> of(QWidget &widget);

} // namespace PaintedText
