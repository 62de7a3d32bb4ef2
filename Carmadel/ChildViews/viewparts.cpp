/*
 * Provides the label, the link-style button and the small layout helpers that screens are built
 * from. LinkButton draws nothing itself: it lays out an icon and a PlainLabel as children and
 * leaves the painting to them.
 */
#include "viewparts.h"

#include "UI/uifont.h"

#include "UI/cmicon.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>

PlainLabel::PlainLabel(qreal pixelSize, QFont::Weight weight, const QColor &color, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Inside a button it would take the button's text colour otherwise.
    setForegroundRole(QPalette::WindowText);
    setFont(UiFont::font(pixelSize, weight));
    setColor(color);
}

void PlainLabel::setColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

void PlainLabel::showText(const std::optional<QString> &text)
{
    // With no text the old one stays in the hidden label; an equal text is not set again.
    if (text && *text != this->text())
        setText(*text);
    setVisible(text.has_value());
}

QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // The widget's stretch outweighs the sides, so it takes almost all the width until its
    // maximum. With a maximum of 400 in a row of 1000, the remaining 600 is split into 300 on each
    // side.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

LinkButton::LinkButton(const QString &text, const std::optional<QString> &symbol, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    if (symbol) {
        CmIcon *icon = CmIcon::fromSymbol(*symbol, 18, this);
        icon->setColor(color);
        row->addWidget(icon);
    }
    auto *label = new PlainLabel(PlainLabel::bodySize, QFont::Normal, color, this);
    label->setWordWrap(false);
    label->setText(text);
    row->addWidget(label);
    // Presses on the icon or the label pass through to the button, which would otherwise miss
    // them.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LinkButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize LinkButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// QAbstractButton leaves this pure virtual, so it has to exist even though the children do the
// drawing.
void LinkButton::paintEvent(QPaintEvent *)
{
}

void makeSeeThrough(QAbstractScrollArea *area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    // The viewport is a widget with a background of its own, so clearing only the area's would
    // still leave it opaque.
    area->viewport()->setAutoFillBackground(false);
}

QString buttonText(QString text)
{
    // Qt shows a doubled ampersand as a single one: "A & B" becomes "A && B" and reads "A & B".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
