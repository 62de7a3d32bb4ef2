/*
 * Shows the pairing code, how long it is valid and the last error, and lets the user ask for a new
 * code or leave. The constructor builds the fixed parts once; `refresh` runs at its end and on
 * every `changed` signal, reading a new `PairingModel` from the console. Both buttons act on the
 * console, so their effect shows here only through its next signal.
 */
#include "pairingview.h"

#include "UI/linkbutton.h"
#include "UI/screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"
#include "pairingmodel.h"

#include "Ports/childconsole.h"
#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/card.h"
#include "UI/mascot.h"
#include "texts/mactext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Shared by the header and the card, so that their edges line up at every window width.
constexpr int cardMaximumWidth = 560;

using ScreenText::text;

} // namespace

PairingView::PairingView(ChildConsole &console, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::pairingMargin, Theme::pairingMargin, Theme::pairingMargin, Theme::pairingMargin);
    column->setSpacing(Theme::screenSpacing);

    // The header lines up with the card under it, both centred.
    auto *headerBlock = new QWidget;
    headerBlock->setMaximumWidth(cardMaximumWidth);
    auto *header = new QHBoxLayout(headerBlock);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(Theme::headerSpacing);
    header->addWidget(new Mascot(72), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Theme::titleLineSpacing);
    auto *title = new TextLabel({}, Theme::TextStyle::largeTitle, Brand::ink);
    title->setText(text("pair.title"));
    auto *hint = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    hint->setText(text("pair.hint"));
    texts->addWidget(title);
    texts->addWidget(hint);
    header->addLayout(texts, 1);
    column->addLayout(ViewKit::centredRow(headerBlock));

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::spacing);
    auto *codeTitle = new TextLabel({}, Theme::TextStyle::bodyStrong, Brand::muted);
    codeTitle->setText(text("pair.code"));
    stack->addWidget(codeTitle);
    m_code = new TextLabel({}, Theme::TextStyle::code, Brand::coralDark);
    // Starts from a copy of the label's font, so the size and weight of the code style are kept.
    // The monospaced family goes in front and the earlier families stay as fallbacks; the style
    // hint guides Qt's choice when no listed family is found.
    QFont mono = m_code->font();
    mono.setFamilies(QStringList{QStringLiteral("Noto Sans Mono")} + mono.families());
    mono.setStyleHint(QFont::Monospace);
    m_code->setFont(mono);
    // A code broken over two lines could be read as two, so it stays on one.
    m_code->setWordWrap(false);
    // Lets the user select and copy the code with the mouse or the keyboard, which a plain label
    // does not allow.
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stack->addWidget(m_code);
    m_validity = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    stack->addWidget(m_validity);
    m_error = new TextLabel({}, Theme::TextStyle::body, Brand::coral);
    stack->addWidget(m_error);
    m_newCode = new BigButton(text("pair.new_code"), QStringLiteral("arrow.clockwise"), Brand::coral, false, false);
    m_newCode->setMaximumWidth(220);
    stack->addWidget(m_newCode);
    auto *card = new Card(content, 20);
    card->setMaximumWidth(cardMaximumWidth);
    column->addLayout(ViewKit::centredRow(card));

    m_back = new LinkButton(text("pair.not_child"), std::nullopt, Brand::muted);
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    // At the top of the window, as the status screen: the child's screens
    // stand at one height.
    column->addStretch();

    connect(m_newCode, &QAbstractButton::clicked, &console, &ChildConsole::beginPairing);
    // `leave` is a static function, so a lambda passes it the console. Naming the console as
    // context also ends the connection when the console is destroyed, so the captured reference is
    // not used after that.
    connect(m_back, &QAbstractButton::clicked, &console, [&console] { PairingModel::leave(console); });
    connect(&console, &ChildConsole::changed, this, &PairingView::refresh);
    // Shows the present state at once; without this call the code, validity and error would stay
    // blank until the console's next signal.
    refresh();
}

void PairingView::refresh()
{
    const PairingModel model = PairingModel::read(m_console);
    // The console may signal often while the code stays the same. Leaving the label alone then
    // avoids disturbing a selection the user is making in it.
    if (m_code->text() != model.code)
        m_code->setText(model.code);
    m_validity->showText(model.validity);
    m_error->showText(model.error);
}
