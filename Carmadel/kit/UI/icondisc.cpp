/*
 * Paints a mint circle behind a child icon that a layout keeps centred; changing the symbol only
 * renames that child.
 */
#include "icondisc.h"

#include "brand.h"
#include "cmicon.h"

#include <QHBoxLayout>
#include <QPainter>

IconDisc::IconDisc(const QString &symbol, int side, qreal iconSize, QWidget *parent)
    : QWidget(parent)
    , m_icon(CmIcon::fromSymbol(symbol, iconSize, this))
{
    setFixedSize(side, side);
    auto *layout = new QHBoxLayout(this);
    // Default layout margins would take room from the icon on a small disc.
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon->setColor(Brand::green);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
}

void IconDisc::setSymbol(const QString &symbol)
{
    // Same mapping from symbol to icon name as fromSymbol() uses.
    m_icon->setName(CmIcon::nameForSymbol(symbol));
}

void IconDisc::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::mint);
    painter.drawEllipse(rect());
}
