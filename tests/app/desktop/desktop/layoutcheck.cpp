#include "layoutcheck.h"

#include "paintedtext.h"

#include "Desktop/uisnapshots.h"
#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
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
        faults.append(
            QStringLiteral("clipped text: %1 needs %2, has %3").arg(describe(label), size(needed), size(label.size())));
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

// A big button whose title wraps needs more height at its width than at the
// width of its one-line title: a row of answers that leaves one title on two
// lines reads as a different button. (Small link buttons may wrap.)
void checkWrapped(const BigButton &button, QStringList &faults)
{
    if (button.text().isEmpty())
        return;
    const int oneLine = button.sizeHint().width();
    if (button.heightForWidth(button.width()) > button.heightForWidth(oneLine))
        faults.append(QStringLiteral("wrapped button: %1 needs %2 px for one line, has %3")
                          .arg(describe(button))
                          .arg(oneLine)
                          .arg(button.width()));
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
        faults.append(
            QStringLiteral("clipped placeholder: %1 needs %2 px, has %3").arg(describe(edit)).arg(needed).arg(width));
}

void checkIcon(const QWidget &widget, QStringList &faults)
{
    const QString name = widget.property("iconName").toString();
    if (!name.isEmpty() && CmIcon::drawsFallback(name))
        faults.append(QStringLiteral("fallback icon \"%1\": %2").arg(name, describe(widget)));
}

// The viewport of a scroll area shows part of its content: what lies past
// its lower edge is reached by scrolling.
bool scrolledBy(const QWidget &parent)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(parent.parentWidget());
    return area && area->viewport() == &parent;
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
    // A column given less height than its content needs lays the rest out
    // past its lower edge, where nothing shows it.
    else if ((box.top() < 0 || box.bottom() > parent->height() - 1) && !scrolledBy(*parent))
        faults.append(QStringLiteral("below its parent: %1 spans %2…%3 of %4 high")
                          .arg(describe(widget))
                          .arg(box.top())
                          .arg(box.bottom() + 1)
                          .arg(parent->height()));
}

void checkRows(const QAbstractItemView &view, QStringList &faults)
{
    const QAbstractItemModel *model = view.model();
    if (!model)
        return;
    QList<QRect> shown;
    int content = 0;
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view.rootIndex());
        shown.append(view.visualRect(index));
        content += shown.last().height();
        // The delegate is asked as the view asks it, for the row's width.
        QStyleOptionViewItem option;
        option.initFrom(view.viewport());
        option.widget = &view;
        option.rect = shown.last();
        const QSize wanted = view.indexWidget(index) ? view.indexWidget(index)->sizeHint()
                                                     : view.itemDelegateForIndex(index)->sizeHint(option, index);
        if (shown.last().isValid() && wanted.height() > shown.last().height())
            faults.append(QStringLiteral("row %1 of %2 cut: needs %3 high, has %4")
                              .arg(row)
                              .arg(describe(view))
                              .arg(wanted.height())
                              .arg(shown.last().height()));
    }
    // A list that asked for the height of all its rows, or cannot scroll,
    // must show every row whole.
    const bool scrolls = view.verticalScrollBar()->isVisibleTo(&view);
    if (scrolls && view.sizeHint().height() < content)
        return;
    const QRect viewport = view.viewport()->rect();
    for (qsizetype row = 0; row < shown.size(); ++row) {
        const QRect &rect = shown[row];
        if (rect.isValid() && (rect.top() < viewport.top() || rect.bottom() > viewport.bottom())) {
            faults.append(QStringLiteral("row %1 of %2 out of view: spans %3…%4 of %5 high")
                              .arg(row)
                              .arg(describe(view))
                              .arg(rect.top())
                              .arg(rect.bottom() + 1)
                              .arg(viewport.height()));
            return;
        }
    }
}

// The texts `widget` holds, to tell a text that ends in an ellipsis from one
// that was elided.
QStringList sourceTexts(const QWidget &widget)
{
    QStringList texts{widget.toolTip(), widget.accessibleName()};
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget.parentWidget());
        view && view->viewport() == &widget && view->model()) {
        const QAbstractItemModel &model = *view->model();
        for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model.index(row, 0, view->rootIndex());
            for (int role = 0; role < Qt::UserRole + 32; ++role) {
                if (const QVariant value = index.data(role); value.typeId() == QMetaType::QString)
                    texts.append(value.toString());
            }
        }
    }
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        texts.append(label->text());
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        texts.append(button->text());
    return texts;
}

// The colour most of the pixels of `picture` that `take` accepts show.
template <typename Take>
QColor mostFrequent(const QImage &picture, const QRect &area, Take take)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (take(x, y))
                ++counts[picture.pixel(x, y)];
        }
    }
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return best < 0 ? QColor() : QColor::fromRgb(most);
}

// The colour of the ring of pixels just around a text's box: its background,
// which the glyphs inside the box would outnumber in a large bold title.
QColor mostAround(const QImage &picture, const QRect &box)
{
    const QRect inner = box.adjusted(-1, -1, 1, 1);
    return mostFrequent(picture, box.adjusted(-2, -2, 2, 2), [&inner](int x, int y) { return !inner.contains(x, y); });
}

QColor mostWithin(const QImage &picture, const QRect &box)
{
    return mostFrequent(picture, box, [](int, int) { return true; });
}

// The texts a widget paints itself: every run inside the widget (for a list,
// inside its row) and none elided. Labels, fields and combo boxes have
// checks of their own for their room.
void checkPaintedText(QWidget &widget, QStringList &faults)
{
    if (qobject_cast<const QLabel *>(&widget) || qobject_cast<const QLineEdit *>(&widget)
        || qobject_cast<const QComboBox *>(&widget))
        return;
    const QList<PaintedText::Run> runs = PaintedText::of(widget);
    if (runs.isEmpty())
        return;
    const auto *view = qobject_cast<const QAbstractItemView *>(widget.parentWidget());
    if (view && view->viewport() != &widget)
        view = nullptr;
    const QStringList sources = sourceTexts(widget);
    for (const PaintedText::Run &run : runs) {
        const QString text = QStringLiteral("\"%1\"").arg(run.text.left(60));
        QRectF room = widget.rect();
        // A row the viewport cuts at its edge is the rows' check's business
        // (a list that scrolls shows part of one): the room is its row,
        // across the viewport's width.
        if (view) {
            const QRect row = view->visualRect(view->indexAt(run.box.center().toPoint()));
            room = QRectF(row) & QRectF(0, row.top(), widget.width(), row.height());
        }
        // A pixel of slack for the rounding of advances and line heights.
        if (!room.adjusted(-1, -1, 1, 1).contains(run.box))
            faults.append(QStringLiteral("painted text cut: %1 spans %2…%3 × %4…%5 in %6×%7 of %8")
                              .arg(text)
                              .arg(run.box.left())
                              .arg(run.box.right())
                              .arg(run.box.top())
                              .arg(run.box.bottom())
                              .arg(room.width())
                              .arg(room.height())
                              .arg(describe(widget)));
        if (run.text.endsWith(u'\u2026') && std::none_of(sources.cbegin(), sources.cend(), [&run](const QString &s) {
                return s.contains(run.text);
            }))
            faults.append(QStringLiteral("elided text: %1 in %2").arg(text, describe(widget)));
    }
}

// Every text `widget` paints reaches a contrast of 4.5:1 with what lies
// behind it in `picture` (the grab of `root`). Disabled controls are exempt,
// as readers' guidelines have it.
void checkContrast(QWidget &widget, const QWidget &root, const QImage &picture, QStringList &faults)
{
    if (!widget.isEnabled())
        return;
    for (const PaintedText::Run &run : PaintedText::of(widget)) {
        const QRect box = run.box.toAlignedRect().translated(widget.mapTo(&root, QPoint()));
        QColor background = mostAround(picture, box);
        // Text on a surface that fits it closely (a selection): the surface
        // is what most of the box shows.
        if (background.isValid() && Theme::contrast(Theme::over(run.color, background), background) < 1.1)
            background = mostWithin(picture, box);
        if (!background.isValid())
            continue;
        const double ratio = Theme::contrast(Theme::over(run.color, background), background);
        if (ratio < Theme::textContrast)
            faults.append(QStringLiteral("low contrast %1:1: \"%2\" in %3 on %4 in %5")
                              .arg(ratio, 0, 'f', 2)
                              .arg(run.text.left(60), run.color.name(), background.name(), describe(widget)));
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

// The widgets of `root`'s window that `root` shows.
QList<QWidget *> shownWidgets(QWidget &root)
{
    QList<QWidget *> shown{&root};
    for (QWidget *child : root.findChildren<QWidget *>()) {
        if (!child->isWindow() && child->window() == root.window() && child->isVisibleTo(&root) && child->width() > 0
            && child->height() > 0)
            shown.append(child);
    }
    return shown;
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

QStringList unnamedControls(QWidget &root)
{
    QStringList found;
    if (qobject_cast<QDialog *>(&root)) {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&root);
        if (!window || window->text(QAccessible::Name).trimmed().isEmpty())
            found.append(QStringLiteral("no accessible name: the window %1").arg(root.metaObject()->className()));
    }
    for (QWidget *widget : shownWidgets(root)) {
        const bool control = widget->focusPolicy() & Qt::TabFocus || qobject_cast<QAbstractButton *>(widget);
        if (!control || widget->focusProxy())
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            found.append(QStringLiteral("no accessible name: %1").arg(describe(*widget)));
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        if (accessible && button && widget->accessibleName().isEmpty() && !button->text().isEmpty()
            && accessible->text(QAccessible::Name) != button->text())
            found.append(QStringLiteral("name differs from the title: \"%1\" for %2")
                             .arg(accessible->text(QAccessible::Name), describe(*widget)));
        const bool oneOfMany = button && button->isCheckable()
            && (button->autoExclusive() || (button->group() && button->group()->exclusive()));
        if (accessible && oneOfMany && accessible->role() != QAccessible::RadioButton)
            found.append(QStringLiteral("a choice not heard as a radio button: %1").arg(describe(*widget)));
        if (button && button->text().isEmpty() && !button->icon().isNull() && button->toolTip().isEmpty())
            found.append(QStringLiteral("icon button without a tooltip: %1").arg(describe(*widget)));
    }
    return found;
}

QStringList contrastFaults(QWidget &root)
{
    QStringList found;
    const QImage picture = root.grab().toImage();
    for (QWidget *widget : shownWidgets(root))
        checkContrast(*widget, root, picture, found);
    return found;
}

QStringList faults(QWidget &root)
{
    QStringList found;
    QList<QWidget *> widgets{&root};
    widgets.append(root.findChildren<QWidget *>());
    for (QWidget *widget : std::as_const(widgets)) {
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
        if (const auto *button = qobject_cast<const BigButton *>(widget))
            checkWrapped(*button, found);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(widget))
            checkRows(*view, found);
        if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            checkCombo(*combo, found);
        if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            checkPlaceholder(*edit, found);
        if (const auto *card = qobject_cast<const Card *>(widget))
            checkCard(*card, found);
        checkIcon(*widget, found);
        checkPaintedText(*widget, found);
        if (widget != &root)
            checkPlace(*widget, found);
    }
    return found;
}

} // namespace LayoutCheck
