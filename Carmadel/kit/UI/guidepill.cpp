/*
 * A pill button that hands the guide's address to the supplied callback, working the address out
 * again at each click so that it follows the current language.
 */
#include "guidepill.h"

#include "texts/guidelink.h"
#include "texts/mactext.h"

#include <QEvent>

GuidePill::GuidePill(UrlOpener open, QWidget *parent)
    : PillButton(QStringLiteral("book"), parent)
    , m_open(std::move(open))
{
    retranslate();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_open)
            m_open(target());
    });
}

QUrl GuidePill::target()
{
    return GuideLink::url(DesktopLang::current());
}

void GuidePill::retranslate()
{
    setLabel(MacText::t(QStringLiteral("common.guide")));
    setToolTip(target().toString());
}

bool GuidePill::event(QEvent *event)
{
    // Refreshed before the base class handles the event, so a language change shows even without
    // retranslate().
    if (event->type() == QEvent::ToolTip)
        setToolTip(target().toString());
    return PillButton::event(event);
}
