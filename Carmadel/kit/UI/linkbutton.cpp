/*
 * Lays out an optional icon and a label as child widgets, which do their own drawing; the button
 * itself paints only the focus ring. The constructor fixes the readable colour in m_color, and
 * changeEvent() derives the shown colour from it. The title is held by the button, its accessible
 * name and the label, so setTitle() changes all three.
 */
#include "linkbutton.h"

#include "brand.h"
#include "card.h"
#include "cmicon.h"
#include "textlabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

LinkButton::LinkButton(const QString &text, const std::optional<QString> &symbol, const QColor &color, QWidget *parent,
                       bool wrap)
    : KitButton(parent)
    , m_color(Theme::textOnLight(color))
    , m_label(new TextLabel(text, Theme::TextStyle::body, m_color, this))
{
    setText(text);
    setAccessibleName(text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::linkPadding, Theme::linkPadding, Theme::linkPadding, Theme::linkPadding);
    row->setSpacing(Theme::smallSpacing);
    if (symbol) {
        m_icon = CmIcon::fromSymbol(*symbol, Theme::iconSize, this);
        m_icon->setColor(m_color);
        // Beside wrapped text the icon stays level with the top of the label instead of centring
        // on the whole block.
        row->addWidget(m_icon, 0, wrap ? Qt::AlignTop : Qt::Alignment());
    }
    m_label->setWordWrap(wrap);
    row->addWidget(m_label, 1);
    // Both children lie over the button, so the mouse has to pass through them for a press to
    // reach it.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LinkButton::setTextStyle(Theme::TextStyle style)
{
    m_label->setFont(Theme::font(style));
}

void LinkButton::setTitle(const QString &title)
{
    setText(title);
    setAccessibleName(title);
    m_label->setText(title);
}

QSize LinkButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize LinkButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void LinkButton::changeEvent(QEvent *event)
{
    KitButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // Disabled, it fades into the surface.
    const QColor shown = isEnabled() ? m_color : Theme::over(Brand::withOpacity(m_color, 0.4), Brand::cream);
    // m_color itself stays untouched, so enabling the button again brings the full colour back.
    m_label->setColor(shown);
    if (m_icon)
        m_icon->setColor(shown);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    if (!showsFocusRing(*this))
        return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), 8);
}
