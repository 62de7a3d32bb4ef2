/*
 * Styles a standard scroll bar from a few measures, with one sheet serving both directions. Only
 * the property names differ: the bar's thickness is a width when vertical and a height when
 * horizontal, and the handle's least length is the other way round.
 */
#include "scrollbar.h"

#include "brand.h"

#include <QAbstractScrollArea>

namespace {

constexpr int thickness = 10;
constexpr int handleThickness = 6;
constexpr int handleLength = 32;

} // namespace

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // A style sheet, not painting of our own: the style then measures the
    // handle it draws, so a press lands where the handle shows.
    const bool vertical = orientation == Qt::Vertical;
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("min-height") : QStringLiteral("min-width");
    // Half of what the handle leaves free: (10 - 6) / 2 = 2 pixels on each side.
    const int inset = (thickness - handleThickness) / 2;
    // Each arg() fills the lowest marker left, so the calls below must stay in the order of %1 to
    // %8.
    setStyleSheet(QStringLiteral("QScrollBar { background: transparent; border: none; %1: %2px; margin: 0; }"
                                 "QScrollBar::handle { background: %3; border-radius: %4px; %5: %6px; margin: %7px; }"
                                 "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %8; }"
                                 "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none;"
                                 " width: 0; height: 0; }"
                                 "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                      .arg(across)
                      .arg(thickness)
                      .arg(Brand::muted.name())
                      .arg(handleThickness / 2)
                      .arg(along)
                      .arg(handleLength)
                      .arg(inset)
                      .arg(Brand::ink.name()));
}

void ScrollBar::install(QAbstractScrollArea *area)
{
    // The area takes ownership of the new bar and deletes the one it replaces.
    area->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    area->setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
}
