#include "layoutcheck.h"

#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/uisnapshots.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>

namespace LayoutCheck {

namespace {

QString describe(const QWidget &widget)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        text = button->text();
    else if (const auto *combo = qobject_cast<const QComboBox *>(&widget))
        text = combo->currentText();
    else if (const auto *edit = qobject_cast<const QLineEdit *>(&widget))
        text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    QString place;
    for (const QWidget *up = widget.parentWidget(); up && place.size() < 120; up = up->parentWidget())
        place += QLatin1String(" < ") + QLatin1String(up->metaObject()->className());
    QString result = QLatin1String(widget.metaObject()->className());
    if (!text.isEmpty())
        result += QLatin1String(" \"") + text.left(60).replace(u'\n', u' ') + u'"';
    return result + place;
}

QString size(const QSize &size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

// The room a label needs as the label itself measures it: its one line, or
// for wrapped text its longest word and the height of its lines at the width
// it has.
QSize neededFor(const QLabel &label)
{
    if (!label.wordWrap())
        return label.sizeHint();
    return {label.minimumSizeHint().width(), label.heightForWidth(label.width())};
}

void checkLabel(const QLabel &label, QStringList &faults)
{
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return;
    const QSize needed = neededFor(label);
    if (needed.width() > label.width() || needed.height() > label.height())
        faults.append(QStringLiteral("clipped text: %1 needs %2, has %3")
                          .arg(describe(label), size(needed), size(label.size())));
}

// A standard button draws its text on one line and cuts what does not fit.
void checkButton(const QAbstractButton &button, QStringList &faults)
{
    if (button.text().isEmpty() || button.hasHeightForWidth())
        return;
    const QSize wanted = button.sizeHint();
    if (button.width() < wanted.width() || button.height() < wanted.height())
        faults.append(QStringLiteral("clipped button: %1 needs %2, has %3")
                          .arg(describe(button), size(wanted), size(button.size())));
}

// A combo box draws its current text in the field the style gives it and
// cuts what does not fit; the longest entry must fit too, since choosing it
// makes it the current text.
void checkCombo(const QComboBox &combo, QStringList &faults)
{
    if (combo.isEditable() || combo.count() == 0)
        return;
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    option.frame = combo.hasFrame();
    option.currentText = combo.currentText();
    option.currentIcon = combo.itemIcon(combo.currentIndex());
    option.iconSize = combo.iconSize();
    QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // The style leaves a pixel either side of the text, and an icon before it.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    const QFontMetrics metrics = combo.fontMetrics();
    QString longest;
    for (int i = 0; i < combo.count(); ++i) {
        if (metrics.horizontalAdvance(combo.itemText(i)) > metrics.horizontalAdvance(longest))
            longest = combo.itemText(i);
    }
    for (const QString &text : {combo.currentText(), longest}) {
        if (metrics.horizontalAdvance(text) > room) {
            faults.append(QStringLiteral("clipped combo: %1 needs %2 px for \"%3\", has %4")
                              .arg(describe(combo))
                              .arg(metrics.horizontalAdvance(text))
                              .arg(text)
                              .arg(room));
            return;
        }
    }
}

// An empty line edit shows its placeholder elided to the room between its
// frame, its margins and the actions inside it.
void checkPlaceholder(const QLineEdit &edit, QStringList &faults)
{
    if (!edit.text().isEmpty() || edit.placeholderText().isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    room = room.marginsRemoved(edit.textMargins());
    for (const QWidget *inside : edit.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!inside->isVisibleTo(&edit))
            continue;
        if (inside->geometry().center().x() < edit.width() / 2)
            room.setLeft(qMax(room.left(), inside->geometry().right() + 1));
        else
            room.setRight(qMin(room.right(), inside->geometry().left() - 1));
    }
    // The edit keeps two pixels either side of its text.
    const int width = room.width() - 4;
    const int needed = edit.fontMetrics().horizontalAdvance(edit.placeholderText());
    if (needed > width)
        faults.append(QStringLiteral("clipped placeholder: %1 needs %2 px, has %3").arg(describe(edit)).arg(needed).arg(width));
}

void checkIcon(const QWidget &widget, QStringList &faults)
{
    const QString name = widget.property("iconName").toString();
    if (!name.isEmpty() && CmIcon::drawsFallback(name))
        faults.append(QStringLiteral("fallback icon \"%1\": %2").arg(name, describe(widget)));
}

void checkPlace(const QWidget &widget, QStringList &faults)
{
    const QWidget *parent = widget.parentWidget();
    // No screen scrolls sideways: content wider than its scroll area's
    // viewport counts too.
    if (!parent || widget.isWindow())
        return;
    const QRect box = widget.geometry();
    if (box.left() < 0 || box.right() > parent->width() - 1)
        faults.append(QStringLiteral("past its parent: %1 spans %2…%3 of %4")
                          .arg(describe(widget))
                          .arg(box.left())
                          .arg(box.right() + 1)
                          .arg(parent->width()));
}

void checkRows(const QAbstractItemView &view, QStringList &faults)
{
    const QAbstractItemModel *model = view.model();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view.rootIndex());
        const QRect shown = view.visualRect(index);
        const QSize wanted = view.indexWidget(index) ? view.indexWidget(index)->sizeHint()
                                                     : view.itemDelegateForIndex(index)->sizeHint({}, index);
        if (shown.isValid() && wanted.height() > shown.height())
            faults.append(QStringLiteral("row %1 of %2 cut: needs %3 high, has %4")
                              .arg(row)
                              .arg(describe(view))
                              .arg(wanted.height())
                              .arg(shown.height()));
    }
}

bool within(const QWidget *widget, const QWidget *ancestor)
{
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

// A card whose content is a button takes clicks on all of its rectangle.
void checkCard(const Card &card, QStringList &faults)
{
    const auto buttons = card.findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    if (buttons.size() != 1 || card.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() != 1)
        return;
    const QAbstractButton *button = buttons.first();
    const QRect inner = card.rect().adjusted(4, 4, -4, -4);
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 2; ++j) {
            const QPoint point(inner.left() + inner.width() * i / 4, inner.top() + inner.height() * j / 2);
            const QPoint local = button->mapFrom(&card, point);
            if (!within(card.childAt(point), button) || !button->rect().contains(local)) {
                faults.append(QStringLiteral("card takes no click at (%1, %2) of %3: %4")
                                  .arg(point.x())
                                  .arg(point.y())
                                  .arg(size(card.size()), describe(*button)));
                return;
            }
        }
    }
}

// A widget that asks for room and was laid out with none in a parent that
// has some: nothing of it can be seen.
void checkSqueezed(const QWidget &widget, QStringList &faults)
{
    const QWidget *parent = widget.parentWidget();
    const QSize wanted = widget.sizeHint();
    if (!parent || parent->width() <= 0 || parent->height() <= 0 || !wanted.isValid())
        return;
    if ((widget.width() <= 0 && wanted.width() > 0) || (widget.height() <= 0 && wanted.height() > 0))
        faults.append(QStringLiteral("squeezed to nothing: %1 wants %2, has %3")
                          .arg(describe(widget), size(wanted), size(widget.size())));
}

// A pixel of the focus ring: the accent's warm hue, clearly saturated.
bool accentPixel(QRgb pixel)
{
    const QColor colour = QColor::fromRgb(pixel);
    const int accentHue = Brand::coral.hsvHue();
    const int hue = colour.hsvHue();
    return hue >= 0 && qAbs(hue - accentHue) <= 12 && colour.hsvSaturation() >= 90 && colour.value() >= 90;
}

// How many pixels of the accent `focused` has where `plain` differs.
int ringPixels(const QImage &plain, const QImage &focused)
{
    if (plain.size() != focused.size())
        return 0;
    int count = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb pixel = focused.pixel(x, y);
            if (pixel != plain.pixel(x, y) && accentPixel(pixel))
                ++count;
        }
    }
    return count;
}

} // namespace

QStringList focusFaults(QWidget &window)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    UiSnapshots::settle();
    QStringList found;
    // Each widget is pictured with the focus and again once the next Tab has
    // taken it away.
    QPointer<QWidget> previous;
    QImage withFocus;
    QSet<const QWidget *> visited;
    for (;;) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        UiSnapshots::settle();
        QWidget *focused = QApplication::focusWidget();
        // The chain has come back round, or left the window.
        const bool done = !focused || focused->window() != &window || visited.contains(focused);
        if (done && focused) {
            focused->clearFocus();
            UiSnapshots::settle();
        }
        constexpr int leastRing = 12;
        if (previous && ringPixels(previous->grab().toImage(), withFocus) < leastRing)
            found.append(QStringLiteral("no focus ring: %1").arg(describe(*previous)));
        if (done)
            return found;
        visited.insert(focused);
        previous = focused;
        withFocus = focused->grab().toImage();
    }
}

QStringList faults(const QWidget &root)
{
    QStringList found;
    QList<const QWidget *> widgets{&root};
    for (const QWidget *child : root.findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : std::as_const(widgets)) {
        if (widget != &root && (widget->isWindow() || widget->window() != root.window() || !widget->isVisibleTo(&root)))
            continue;
        if (widget->width() <= 0 || widget->height() <= 0) {
            checkSqueezed(*widget, found);
            continue;
        }
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            checkLabel(*label, found);
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            checkButton(*button, found);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
            checkRows(*view, found);
        if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            checkCombo(*combo, found);
        if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            checkPlaceholder(*edit, found);
        if (const auto *card = qobject_cast<const Card *>(widget))
            checkCard(*card, found);
        checkIcon(*widget, found);
        if (widget != &root)
            checkPlace(*widget, found);
    }
    return found;
}

} // namespace LayoutCheck
