/*
 * Shows the two pages of adding a device, the choice and the pairing code, in one dialog and swaps
 * them by visibility. Clicks go to the AddDeviceModel held as a member, its changed() leads to
 * refresh(), and refresh() redraws the pages, the error and the add button from the model. Both
 * pages have to be built before the first refresh(), which uses their widgets without a null
 * check. A successful pairing closes the dialog through closeRequested, while Cancel rejects it
 * directly.
 */
#include "adddevicesheet.h"

#include "UI/screentext.h"
#include "UI/sheetparts.h"

#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/icondisc.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// One way to add a device: a card that is one button, with the icon, the
// title, the subtitle and a chevron.
CardButton *option(const QString &symbol, const QString &title, const QString &subtitle)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::spacing);
    row->addWidget(new IconDisc(symbol, Theme::badgeSize, Theme::largeIconSize));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(Theme::smallSpacing);
    lines->addWidget(new TextLabel(title, Theme::TextStyle::headline, Brand::ink));
    lines->addWidget(new TextLabel(subtitle, Theme::TextStyle::footnote, Brand::muted));
    // The stretch of 1 gives the text the spare width, which keeps the chevron at the card's right
    // edge.
    row->addLayout(lines, 1);
    CmIcon *chevron = CmIcon::fromSymbol(QStringLiteral("chevron.right"), Theme::iconSize);
    chevron->setColor(Brand::muted);
    row->addWidget(chevron);
    auto *button = new CardButton(content, Theme::rowPadding);
    // The visible words belong to labels inside the card, so the button needs a name of its own
    // for a screen reader.
    button->setAccessibleName(title);
    return button;
}

} // namespace

AddDeviceSheet::AddDeviceSheet(ParentConsole &console, QWidget *parent)
    : QDialog(parent)
    , m_model(console)
{
    QVBoxLayout *column = SheetParts::column(this, Theme::sheetWidth);
    ViewKit::keepHeightFitted(this);
    column->addWidget(new TextLabel(text("add.title"), Theme::TextStyle::title, Brand::ink));
    ViewKit::nameSheet(this, text("add.title"));
    m_choice = buildChoice();
    m_code = buildCode();
    column->addWidget(m_choice);
    column->addWidget(m_code);
    connect(&m_model, &AddDeviceModel::closeRequested, this, &QDialog::accept);
    connect(&m_model, &AddDeviceModel::changed, this, &AddDeviceSheet::refresh);
    refresh();
    // The sheet opens on its first choice, with the ring that says so.
    ViewKit::showFocus(m_firstChoice);
}

QWidget *AddDeviceSheet::buildChoice()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::spacing);
    CardButton *child = option(QStringLiteral("figure.child"), text("add.child_device"), text("add.child_device_sub"));
    CardButton *self = option(QStringLiteral("laptopcomputer"), text("add.this_device"), text("add.this_device_sub"));
    column->addWidget(child);
    column->addWidget(self);
    m_firstChoice = child;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ActionButton *cancel = SheetParts::plainButton(text("gate.cancel"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    connect(child, &QAbstractButton::clicked, &m_model, &AddDeviceModel::choosePairing);
    // This choice leaves the page as it is: the model emits thisDeviceChosen without changed(), so
    // no refresh() follows from it.
    connect(self, &QAbstractButton::clicked, &m_model, &AddDeviceModel::chooseThisDevice);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget *AddDeviceSheet::buildCode()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::spacing);
    column->addWidget(new TextLabel(text("add.code_hint"), Theme::TextStyle::body, Brand::muted));
    m_codeField = new BoundField(text("add.code_placeholder"), m_model.code);
    QFont face = Theme::font(Theme::TextStyle::title);
    face.setWeight(QFont::Normal);
    QFont mono = face;
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    // The placeholder is a sentence, cut in the wide monospaced face in some
    // languages: the field takes that face once a code is typed.
    const auto codeFace = [field = m_codeField, face, mono] { field->setFont(field->text().isEmpty() ? face : mono); };
    // Called once by hand because the empty field has emitted no textChanged yet. After that the
    // face flips at the first typed character and back when the field is emptied.
    codeFace();
    connect(m_codeField, &QLineEdit::textChanged, m_codeField, codeFace);
    m_nameField = new BoundField(text("add.name_placeholder"), m_model.name);
    column->addWidget(m_codeField);
    column->addWidget(m_nameField);
    m_error = new TextLabel(QString(), Theme::TextStyle::footnote, Brand::coral);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    ActionButton *back = SheetParts::plainButton(text("gate.back"));
    ActionButton *cancel = SheetParts::plainButton(text("gate.cancel"));
    // Left without a label here; refresh() fills in addLabel(), which changes while a pairing
    // runs.
    m_add = SheetParts::mainButton({});
    ViewKit::pressOnReturn(this, m_add);
    ViewKit::focusFirstField(this);
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    // The model's code is a plain field with no signal, so the edit itself has to trigger
    // refresh() for the add button to follow: at "ABC12" it is off, and a sixth character turns it
    // on. The name takes no part in addEnabled() or addLabel(), so its field needs no such
    // connection.
    connect(m_codeField, &QLineEdit::textChanged, this, &AddDeviceSheet::refresh);
    connect(back, &QAbstractButton::clicked, &m_model, &AddDeviceModel::back);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_add, &QAbstractButton::clicked, &m_model, &AddDeviceModel::add);
    return page;
}

void AddDeviceSheet::refresh()
{
    const bool pairing = m_model.pairing();
    // Back from the code, the keyboard is on the first choice again.
    const bool choiceReturns = !pairing && m_choice->isHidden();
    // The hidden state is read above, before these calls change it. On the first refresh the
    // choice has not been hidden, so the focus is left alone; after choosePairing() it is hidden,
    // and back() then makes choiceReturns true for one refresh.
    m_code->setVisible(pairing);
    m_choice->setVisible(!pairing);
    if (choiceReturns)
        ViewKit::showFocus(m_firstChoice);
    m_codeField->sync();
    m_nameField->sync();
    m_error->showText(m_model.error());
    m_add->setText(m_model.addLabel());
    m_add->setEnabled(m_model.addEnabled());
}
