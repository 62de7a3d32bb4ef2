/*
 * Shows the first choice between a child's and a parent's computer as two large cards, and reports
 * the press to the console. `ChoiceCard` is a button made of ordinary labels: its layout sets the
 * size, `paintEvent` draws only the surface behind them, and clicks pass through the labels to the
 * button. `OnboardingView` puts two such cards in a scrollable page, keeps no choice of its own
 * and leaves what follows to the console.
 */
#include "onboardingview.h"

#include "UI/linkbutton.h"
#include "UI/screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "Ports/childconsole.h"
#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/icondisc.h"
#include "UI/mascot.h"
#include "texts/mactext.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A floor, not a fixed height: all three size methods of the card apply it, so they cannot
// contradict each other.
constexpr int cardMinHeight = 210;
constexpr int rowMaxWidth = 640;

using ScreenText::text;

} // namespace

ChoiceCard::ChoiceCard(const QString &symbol, const QString &title, const QString &subtitle, QWidget *parent)
    : KitButton(parent)
{
    // The button's own text is not painted by `paintEvent`; the title the user sees is the label
    // added below.
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Theme::choiceCardPadding, Theme::choiceCardPadding, Theme::choiceCardPadding,
                               Theme::choiceCardPadding);
    layout->setSpacing(Theme::spacing);
    // From the top: the two cards of the row show their icons on one line
    // whatever their texts take.
    layout->addWidget(new IconDisc(symbol, Theme::discSize, Theme::discIconSize, this), 0, Qt::AlignHCenter);
    auto *titleLabel = new TextLabel({}, Theme::TextStyle::cardTitle, Brand::ink, this);
    titleLabel->setText(title);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setBalanced(true);
    layout->addWidget(titleLabel);
    auto *subtitleLabel = new TextLabel({}, Theme::TextStyle::body, Brand::muted, this);
    subtitleLabel->setText(subtitle);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    subtitleLabel->setBalanced(true);
    layout->addWidget(subtitleLabel);
    // Takes the spare height when the card is taller than its content, so icon and texts stay at
    // the top.
    layout->addStretch();
    // The whole card is the button.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The height is the content's or the minimum, whichever is greater: content 180 high gives 210,
// content 260 high stays 260.
QSize ChoiceCard::sizeHint() const
{
    const QSize content = layout()->sizeHint();
    return {content.width(), qMax(cardMinHeight, content.height())};
}

// Takes the layout's minimum rather than its preferred size, so a narrow window can squeeze the
// card's width while its height keeps the same floor.
QSize ChoiceCard::minimumSizeHint() const
{
    const QSize content = layout()->minimumSize();
    return {content.width(), qMax(cardMinHeight, content.height())};
}

// Narrower cards wrap their texts onto more lines, so the height has to be worked out for the
// width offered. It works together with `hasHeightForWidth`, which tells the parent layout to ask.
int ChoiceCard::heightForWidth(int width) const
{
    return qMax(cardMinHeight, layout()->totalHeightForWidth(width));
}

// The opacity is set before anything is drawn, so while pressed it applies to the surface and the
// focus ring alike. Icon and labels are child widgets that paint themselves and keep full
// strength.
void ChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.7);
    Card::paintSurface(painter, rect());
    if (showsFocusRing(*this))
        paintFocusRing(painter, rect(), 20);
}

OnboardingView::OnboardingView(ChildConsole &console, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    ViewKit::makePageArea(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport fills itself with the Window colour, so the cream is set under that role. The
    // page placed in it later is not filled and lets the colour show through.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::cream);
    setPalette(palette);
    setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    // The page is placed while empty: placed full, the scroll area would lay
    // out all its text once at a guessed size before the window lays it out
    // at its own.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(Theme::screenMargin, Theme::screenMargin, Theme::screenMargin, Theme::screenMargin);
    column->setSpacing(Theme::welcomeSpacing);
    // Together with the stretch at the end this centres the content vertically; when the window is
    // too low both shrink to nothing and the page scrolls.
    column->addStretch();
    column->addWidget(new Mascot(96), 0, Qt::AlignHCenter);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(Theme::smallSpacing);
    auto *title = new TextLabel({}, Theme::TextStyle::screenTitle, Brand::ink);
    title->setText(text("welcome.title"));
    title->setAlignment(Qt::AlignCenter);
    auto *question = new TextLabel({}, Theme::TextStyle::question, Brand::muted);
    question->setText(text("welcome.question"));
    question->setAlignment(Qt::AlignCenter);
    heading->addWidget(title);
    heading->addWidget(question);
    column->addLayout(heading);

    auto *cards = new QWidget;
    cards->setMaximumWidth(rowMaxWidth);
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::sectionSpacing);
    m_child
        = new ChoiceCard(QStringLiteral("figure.child"), text("onboarding.child_title"), text("onboarding.child_sub"));
    m_parent = new ChoiceCard(QStringLiteral("person.crop.circle"), text("onboarding.parent_title"),
                              text("onboarding.parent_sub"));
    // Both cards take the row's height: the taller one's.
    row->addWidget(m_child, 1);
    row->addWidget(m_parent, 1);
    column->addLayout(ViewKit::centredRow(cards));

    auto *privacy = new TextLabel({}, Theme::TextStyle::footnote, Brand::muted);
    privacy->setText(text("welcome.privacy"));
    privacy->setAlignment(Qt::AlignCenter);
    column->addWidget(privacy);
    column->addStretch();

    // Signal and slot are joined directly, so the view does not change itself after a press.
    connect(m_child, &QAbstractButton::clicked, &console, &ChildConsole::chooseChild);
    connect(m_parent, &QAbstractButton::clicked, &console, &ChildConsole::chooseParent);
}
