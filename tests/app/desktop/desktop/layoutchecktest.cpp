/*
 * Builds small widget trees with a known fault, or none, and compares what LayoutCheck::faults and
 * LayoutCheck::contrastFaults report with what each table row expects. For each row the loop makes
 * a fresh window, shows it off screen, lets it settle and only then runs the check, which needs
 * final geometry and painted text. The rows that expect no fault matter too: they catch a check
 * that has become too strict. The moc include at the end is needed because Eliding declares
 * Q_OBJECT in a source file.
 */
#include "layoutcheck.h"

#include "Desktop/uisnapshots.h"
#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Far wider than a 320 pixel window, so the same text serves as a wrapped label that needs several
// lines and as a title, placeholder or list row that cannot fit on one.
const QString longHint = QStringLiteral("Change it on that device: the list there is the one in force for the child, "
                                        "and it is sent here when the device is next online.");

// Draws each row's text on one line, elided to the row's width.
class Eliding : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The ellipsis goes into the string before it is drawn, so the painted text fits its row
        // and only its content tells that words were dropped.
        const QString text
            = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, option.rect.width());
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

QLabel *wrapped(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Each fixture is a small tree in a 320 × 240 window, with the fault it shows
// (or none).
TEST(LayoutCheck, FindsWhatAReaderWouldSeeCutOrMisplaced)
{
    const struct
    {
        const char *name;
        std::function<void(QWidget &)> build;
        const char *fault; // the start of the one fault, or null
    } cases[] = {
        {"wrapped hint with the full width",
         [](QWidget &window) { (new QVBoxLayout(&window))->addWidget(wrapped(longHint)); }, nullptr},
        {"wrapped hint given one line's height",
         [](QWidget &window) {
             QLabel *hint = wrapped(longHint);
             // The fixed height overrides the height for width the layout would otherwise give, so
             // the lines after the first get no room.
             hint->setFixedHeight(hint->fontMetrics().height());
             (new QVBoxLayout(&window))->addWidget(hint);
         },
         "clipped text"},
        {"one-line text squeezed",
         [](QWidget &window) {
             auto *row = new QHBoxLayout(&window);
             auto *label = new QLabel(longHint);
             // A one-line label's own minimum is the width of its text, and the layout would pass
             // that on to the window and keep it wider than 320. The explicit minimum replaces it,
             // so the label can be squeezed.
             label->setMinimumWidth(10);
             row->addWidget(label);
         },
         "clipped text"},
        {"button narrower than its text",
         [](QWidget &window) {
             auto *button = new QPushButton(longHint, &window);
             button->setGeometry(0, 0, 100, 30);
         },
         "clipped button"},
        {"combo sized to a few characters",
         [](QWidget &window) {
             auto *combo = new QComboBox(&window);
             // With this policy the size hint counts 8 characters and ignores the entries, so a
             // combo at exactly its own size hint still cuts the 14 characters of "System
             // default".
             combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
             combo->setMinimumContentsLength(8);
             combo->addItem(u"System default"_qs);
             combo->setGeometry({{0, 0}, combo->sizeHint()});
         },
         "clipped combo"},
        {"combo whose longer entry is not shown",
         [](QWidget &window) {
             auto *combo = new QComboBox(&window);
             combo->addItem(u"Short"_qs);
             combo->addItem(u"Portuguese (Brazil), a longer entry"_qs);
             // The first entry added becomes the current one, and "Short" fits in 120 pixels. The
             // fault can only come from measuring the entries that are not selected as well.
             combo->setGeometry(0, 0, 120, combo->sizeHint().height());
         },
         "clipped combo"},
        {"combo sized to its contents",
         [](QWidget &window) {
             auto *combo = new QComboBox;
             combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
             combo->addItem(u"Short"_qs);
             combo->addItem(u"Portuguese (Brazil), a longer entry"_qs);
             (new QVBoxLayout(&window))->addWidget(combo);
         },
         nullptr},
        {"placeholder longer than its field",
         [](QWidget &window) {
             auto *edit = new QLineEdit(&window);
             edit->setPlaceholderText(longHint);
             edit->setGeometry(0, 0, 200, edit->sizeHint().height());
         },
         "clipped placeholder"},
        {"placeholder with room",
         [](QWidget &window) {
             auto *edit = new QLineEdit;
             edit->setPlaceholderText(u"Email"_qs);
             (new QVBoxLayout(&window))->addWidget(edit);
         },
         nullptr},
        {"button laid out with no height",
         [](QWidget &window) {
             auto *button = new QPushButton(u"Games"_qs, &window);
             button->setGeometry(0, 0, 100, 0);
         },
         "squeezed to nothing"},
        {"icon with no glyph",
         [](QWidget &window) { (new QVBoxLayout(&window))->addWidget(new CmIcon(u"no_such_icon"_qs, 18)); },
         "fallback icon"},
        {"icon of the set", [](QWidget &window) { (new QVBoxLayout(&window))->addWidget(new CmIcon(u"lock"_qs, 18)); },
         nullptr},
        {"child past the right edge",
         [](QWidget &window) {
             auto *child = new QWidget(&window);
             // Spans x from 200 to 400 in a window 320 wide, so 80 pixels lie past the edge.
             child->setGeometry(200, 0, 200, 20);
         },
         "past its parent"},
        {"button in a card at its own width",
         [](QWidget &window) {
             auto *column = new QVBoxLayout(&window);
             auto *button = new QPushButton;
             button->setFlat(true);
             auto *card = new Card(new QWidget, 0);
             // The card gets a placeholder as its content, which is then swapped for the button.
             // takeAt hands the item to the caller, and a layout item does not own its widget, so
             // both are deleted, the widget first while the item can still name it.
             QLayoutItem *content = card->layout()->takeAt(0);
             delete content->widget();
             delete content;
             card->layout()->addWidget(button);
             // The alignment keeps the button at its size hint instead of stretching it over the
             // card, which leaves the rest of the card without a click target.
             card->layout()->setAlignment(button, Qt::AlignLeft);
             card->setMinimumHeight(60);
             column->addWidget(card);
         },
         "card takes no click"},
        {"big button narrower than its title",
         [](QWidget &window) {
             auto *button = new BigButton(u"Approve 30 minutes"_qs, std::nullopt, Brand::green, true, false, &window);
             // The height is the one the button asks for at 90 pixels, so the title has room to
             // wrap and the fault is the second line itself, not a cut.
             button->setGeometry(0, 0, 90, button->heightForWidth(90));
         },
         "wrapped button"},
        {"child below the bottom edge",
         [](QWidget &window) {
             auto *child = new QWidget(&window);
             // Ends at y 280 in a window 240 high.
             child->setGeometry(0, 200, 100, 80);
         },
         "below its parent"},
        {"list that cannot scroll to its last rows",
         [](QWidget &window) {
             auto *list = new QListWidget(&window);
             list->addItems({u"Devices"_qs, u"Time requests"_qs, u"Activity"_qs});
             list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             // Two rows' height for three rows, less what the list's frame takes. Row 0 fits, and
             // row 1, counted from zero, is the first to be cut; with the scroll bar off there is
             // none to reach the rest.
             list->setGeometry(0, 0, 200, list->sizeHintForRow(0) * 2);
         },
         "row 1 of"},
        {"delegate text past its row",
         [](QWidget &window) {
             auto *list = new QListWidget(&window);
             list->addItem(longHint);
             (new QVBoxLayout(&window))->addWidget(list);
         },
         "painted text cut"},
        {"scrolling list cut at the edge of a row",
         [](QWidget &window) {
             auto *list = new QListWidget(&window);
             for (int row = 0; row < 20; ++row)
                 list->addItem(u"Row %1"_qs.arg(row));
             // Two and a half rows of 20 are in view. The scroll bar policy stays at its default
             // here, so the half row can be scrolled to and is no fault.
             list->setGeometry(0, 0, 200, list->sizeHintForRow(0) * 5 / 2);
         },
         nullptr},
        {"delegate text elided",
         [](QWidget &window) {
             auto *list = new QListWidget(&window);
             auto *item = new QListWidgetItem(longHint, list);
             // Without this hint the inherited one would ask for the full width of the text, and
             // the row would grow to it and leave nothing to elide.
             item->setSizeHint({200, 20});
             // The view does not take ownership of a delegate; the list deletes it as its parent.
             list->setItemDelegate(new Eliding(list));
             (new QVBoxLayout(&window))->addWidget(list);
         },
         "elided text"},
        {"card button over the whole card",
         [](QWidget &window) { (new QVBoxLayout(&window))->addWidget(new CardButton(new QLabel(u"Add"_qs), 12)); },
         nullptr},
    };
    for (const auto &c : cases) {
        QWidget window;
        c.build(window);
        // Resizing after the build leaves hand-set geometry alone, since no layout manages those
        // children, while the fixtures with a layout follow the new size.
        window.resize(320, 240);
        // Must be set before show(): the widgets are then polished and laid out as if shown,
        // without a window appearing on the screen.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        UiSnapshots::settle();
        const QStringList faults = LayoutCheck::faults(window);
        if (!c.fault) {
            EXPECT_TRUE(faults.isEmpty()) << c.name << ": " << faults.join(u'\n').toStdString();
            continue;
        }
        // An assert, because first() needs a list that is not empty. It ends the whole test, so
        // the rows after a failing one do not run.
        ASSERT_FALSE(faults.isEmpty()) << c.name;
        // Only the start of the first fault is compared. A fixture that raises several must have
        // the expected one reported first.
        EXPECT_TRUE(faults.first().startsWith(QLatin1StringView(c.fault)))
            << c.name << ": " << faults.first().toStdString();
    }
}

// Text against what is drawn behind it, 4.5:1 at least: a title over its
// own colour is measured on the ring around it, a selected text on its
// selection, and a disabled control is exempt.
TEST(LayoutCheck, FindsTextTooFaintForItsBackground)
{
    const struct
    {
        const char *name;
        const char *style;
        bool enabled;
        // By the WCAG formula the ink on white is about 15:1, #b0b0b0 on white about 2.2:1, and
        // white on #568368 about 4.3:1, just under the limit. The green row also shows that large
        // bold text gets no lower limit.
        bool faint;
    } cases[] = {
        {"ink on paper", "color: #20252b; background: white", true, false},
        {"pale grey on white", "color: #b0b0b0; background: white", true, true},
        {"white on a mid green", "color: white; background: #568368", true, true},
        {"pale grey, disabled", "color: #b0b0b0; background: white", false, false},
    };
    for (const auto &c : cases) {
        QWidget window;
        auto *label = new QLabel(u"Used today"_qs);
        label->setStyleSheet(QLatin1StringView(c.style));
        QFont font = label->font();
        // Large bold strokes are several pixels thick, so a picture of the label holds pixels of
        // the pure text colour and not just blended edges.
        font.setPixelSize(40);
        font.setBold(true);
        label->setFont(font);
        label->setEnabled(c.enabled);
        (new QVBoxLayout(&window))->addWidget(label);
        window.resize(320, 120);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        UiSnapshots::settle();
        const QStringList faults = LayoutCheck::contrastFaults(window);
        EXPECT_EQ(!faults.isEmpty(), c.faint) << c.name << ": " << faults.join(u'\n').toStdString();
    }

    QWidget window;
    auto *edit = new QLineEdit(u"Minh's laptop"_qs);
    // White on #b0b0b0 is about 2.2:1, while the field's own background is white. A fault that
    // names #b0b0b0 shows the text was measured against the selection and not against the field.
    edit->setStyleSheet(u"selection-color: white; selection-background-color: #b0b0b0; background: white"_qs);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.resize(320, 120);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    edit->selectAll();
    UiSnapshots::settle();
    const QStringList faults = LayoutCheck::contrastFaults(window);
    ASSERT_EQ(faults.size(), 1) << faults.join(u'\n').toStdString();
    EXPECT_TRUE(faults.first().contains(u"#b0b0b0"_qs)) << faults.first().toStdString();
}

#include "layoutchecktest.moc"
