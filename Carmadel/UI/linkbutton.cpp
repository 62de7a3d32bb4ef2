/*
 * Builds a button out of child widgets: a layout holds the icon and the label, which draw
 * themselves, while the button handles clicks and keys and paints only the focus ring. Its size
 * comes from that layout.
 */
#include "linkbutton.h"

#include "card.h"
#include "cmicon.h"
#include "textlabel.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPainter>

LinkButton::LinkButton(const QString &text, const std::optional<QString> &symbol, const QColor &color, QWidget *parent,
                       bool wrap)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::linkPadding, Theme::linkPadding, Theme::linkPadding, Theme::linkPadding);
    row->setSpacing(Theme::smallSpacing);
    if (symbol) {
        CmIcon *icon = CmIcon::fromSymbol(*symbol, Theme::iconSize, this);
        icon->setColor(color);
        // Beside wrapped text the icon stays level with the first line; otherwise it is centred in
        // the row.
        row->addWidget(icon, 0, wrap ? Qt::AlignTop : Qt::Alignment());
    }
    auto *label = new TextLabel(text, Theme::TextStyle::body, color, this);
    label->setWordWrap(wrap);
    row->addWidget(label, 1);
    // Mouse events pass through the children to the button, so a press on the text or the icon
    // counts as a press on the button. This has to come after the children are made, since it
    // reaches only those that exist.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LinkButton::sizeHint() const
{
    // The base class knows nothing of the icon and the label, so the layout that holds them is
    // asked.
    return layout()->sizeHint();
}

QSize LinkButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void LinkButton::paintEvent(QPaintEvent *)
{
    if (!showsFocusRing(*this))
        return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), 8);
}
