/*
 * Sets up colours, icons, names, layouts and focus on widgets handed in by the caller or created
 * here. Lasting behaviour comes from small event filters parented to the window or area they
 * watch, so the caller keeps no handle and they go with it. The filters that react to layout
 * changes queue their work once per burst and run it from the event loop. Focus moves made by code
 * go through showFocus when the ring must be seen.
 */
#include "viewkit.h"

#include "brand.h"
#include "card.h"
#include "cmicon.h"
#include "iconbutton.h"
#include "linkbutton.h"
#include "scrollbar.h"
#include "textlabel.h"

#include "texts/mactext.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

namespace ViewKit {

void setColor(QWidget *widget, const QColor &color)
{
    // Sets three roles because widget kinds read different ones: labels WindowText, buttons
    // ButtonText, fields Text.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setIcon(QAbstractButton *button, const QString &symbol, qreal size, const QColor &color)
{
    // What the layout check reads to find fallback pictures.
    button->setProperty("iconName", CmIcon::nameForSymbol(symbol));
    // The ratio is read once, here; a button that moves to a screen of another ratio keeps this
    // pixmap until setIcon runs again.
    const qreal ratio = button->devicePixelRatioF();
    // Size 18 at ratio 1.5 gives a 27 by 27 pixmap. With the ratio set on it, the painter below
    // still works in logical units, so a rectangle of 18 fills it.
    QPixmap pixmap(QSize(qRound(size * ratio), qRound(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        CmIcon::paint(painter, QRectF(0, 0, size, size), CmIcon::nameForSymbol(symbol), color);
    }
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(qRound(size), qRound(size)));
}

IconButton *iconButton(const QString &symbol, qreal size, const QColor &color)
{
    auto *button = new IconButton;
    setIcon(button, symbol, size, color);
    return button;
}

void setRevealButton(QAbstractButton *eye, bool revealed, qreal size)
{
    // Icon and name both follow `revealed`, so call this again after each toggle to keep them in
    // step.
    setIcon(eye, revealed ? QStringLiteral("eye.slash") : QStringLiteral("eye"), size, Brand::muted);
    nameIconButton(
        eye, MacText::t(revealed ? QStringLiteral("login.hide_password") : QStringLiteral("login.show_password")));
}

void nameIconButton(QAbstractButton *button, const QString &name)
{
    button->setAccessibleName(name);
    button->setToolTip(name);
}

LinkButton *linkButton(const QString &text, Theme::TextStyle style, const QColor &color)
{
    auto *button = new LinkButton(text, std::nullopt, color);
    button->setTextStyle(style);
    return button;
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // A plain child widget does not paint its Window colour unless this is on.
    widget->setAutoFillBackground(true);
}

namespace {

// Fits the window's height once a changed layout has settled: new children
// are shown and laid out only after the change returns to the event loop.
class HeightFitter : public QObject
{
    Q_OBJECT

public:
    HeightFitter(QWidget *window, int usual)
        : QObject(window)
        , m_window(window)
        , m_usual(usual)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A burst of layout requests leads to one queued fit.
        if (event->type() == QEvent::LayoutRequest && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(this, &HeightFitter::fit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void fit()
    {
        // Cleared before the work, so a layout request raised by the resize can queue another
        // pass.
        m_queued = false;
        QLayout *layout = m_window->layout();
        if (!layout)
            return;
        // Brings the layout up to date before its sizes are read.
        layout->activate();
        int height = m_usual;
        if (height <= 0)
            height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_window->width())
                                                 : layout->totalSizeHint().height();
        // The content's minimum wins over the usual height: usual 400 with a minimum of 460 gives
        // 460.
        const int fitted = qMax(height, layout->totalMinimumSize().height());
        // A height already fixed at this value is left alone, so the passes come to rest. The
        // second test catches a window that has the right height but can still be resized.
        if (fitted != m_window->height() || m_window->minimumHeight() != m_window->maximumHeight())
            m_window->setFixedHeight(fitted);
    }

    QWidget *m_window;
    int m_usual;
    bool m_queued = false;
};

} // namespace

void keepHeightFitted(QWidget *window, int usual)
{
    new HeightFitter(window, usual);
}

void frameAsSheet(QDialog *sheet)
{
    // Changing window flags hides a widget that is already shown, so call this before showing the
    // sheet.
    sheet->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

namespace {

// Sees a key press once the focused child has let it pass up to the window, and before the
// window's own handler does.
class ReturnPresser : public QObject
{
    Q_OBJECT

public:
    ReturnPresser(QWidget *window, QAbstractButton *button)
        : QObject(window)
        , m_button(button)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries KeypadModifier, so that one is ignored; Shift+Return and
        // the like pass through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (m_button && m_button->isVisible() && m_button->isEnabled() && !key->isAutoRepeat())
            m_button->click();
        // Swallowed even when nothing was clicked: a held key does not press twice, and a dialog
        // does not fall back to its own default button.
        return true;
    }

private:
    QPointer<QAbstractButton> m_button;
};

} // namespace

void pressOnReturn(QWidget *window, QAbstractButton *button)
{
    new ReturnPresser(window, button);
}

namespace {

// Remembers the fields last seen and moves the focus only when that list changes, so an ordinary
// relayout leaves the keyboard where the person put it.
class FirstFieldFocus : public QObject
{
    Q_OBJECT

public:
    explicit FirstFieldFocus(QWidget *area)
        : QObject(area)
        , m_area(area)
    {
        area->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Shown again, the area starts in its first field again.
        if (event->type() == QEvent::Hide)
            m_shown.clear();
        // Fields appear and go once the change that showed them has been
        // laid out.
        if ((event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(this, &FirstFieldFocus::place, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The fields a person can type in now, in the Tab key's order.
    QList<QWidget *> fields() const
    {
        QList<QWidget *> found;
        // The focus chain is a ring through the whole window, so the walk ends on coming back to
        // the area and skips widgets outside it.
        for (QWidget *next = m_area->nextInFocusChain(); next && next != m_area; next = next->nextInFocusChain()) {
            if (!m_area->isAncestorOf(next) || !next->isVisible() || !next->isEnabled())
                continue;
            const auto *line = qobject_cast<QLineEdit *>(next);
            if ((line && !line->isReadOnly()) || qobject_cast<QAbstractSpinBox *>(next))
                found.append(next);
        }
        return found;
    }

    void place()
    {
        m_queued = false;
        // The area may have been hidden between the queuing and this call.
        if (!m_area->isVisible())
            return;
        const QList<QWidget *> shown = fields();
        // Compared item by item: QList's own comparison hands two empty
        // lists' null data to memcmp.
        if (std::equal(shown.cbegin(), shown.cend(), m_shown.cbegin(), m_shown.cend()))
            return;
        // Stored even when the focus stays. Going from email and password to a code field moves
        // the focus to the code; adding a field while email has the focus does not.
        m_shown = shown;
        if (!shown.isEmpty() && !shown.contains(m_area->window()->focusWidget()))
            shown.first()->setFocus(Qt::OtherFocusReason);
    }

    QWidget *m_area;
    // Pointers from the last pass, compared but not dereferenced, since the fields may be gone by
    // now.
    QList<QWidget *> m_shown;
    bool m_queued = false;
};

} // namespace

void focusFirstField(QWidget *area)
{
    new FirstFieldFocus(area);
}

void nameSheet(QWidget *sheet, const QString &title)
{
    sheet->setWindowTitle(title);
    sheet->setAccessibleName(title);
}

void showFocus(QWidget *widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    // Qt hands the focus to the proxy, so the mark and the repaint must go there too.
    QWidget *focused = widget->focusProxy() ? widget->focusProxy() : widget;
    markPlacedFocus(*focused);
    focused->update();
}

// Records the focus and its ring before the change, because neither can be read from the control
// afterwards. Without a focus inside `area` the object does nothing.
FocusLanding::FocusLanding(QWidget *area, QWidget *landing)
    : m_landing(landing)
{
    QWidget *focused = area->window()->focusWidget();
    if (focused && area->isAncestorOf(focused)) {
        m_focused = focused;
        m_ring = showsFocusRing(*focused);
    }
}

// Moves the focus only if the recorded control lost it by being disabled or hidden. The control
// must still exist: once deleted, its pointer is null and nothing moves.
FocusLanding::~FocusLanding()
{
    if (!m_focused || m_focused->hasFocus())
        return;
    // Disabled or hidden by the change; a focus taken elsewhere by other
    // means (a click, a sheet) stays where it went.
    if (m_focused->isEnabled() && m_focused->isVisibleTo(m_focused->window()))
        return;
    QWidget *target = m_landing;
    // Replacements that are gone, disabled or hidden are passed over; if several fit, the last one
    // set wins.
    for (const auto &[control, replacement] : std::as_const(m_replacements)) {
        if (control == m_focused && replacement && replacement->isEnabled()
            && replacement->isVisibleTo(replacement->window()))
            target = replacement;
    }
    if (!target)
        return;
    // The ring goes along where it showed.
    if (m_ring)
        showFocus(target);
    else
        target->setFocus(Qt::OtherFocusReason);
}

void FocusLanding::setReplacement(QWidget *control, QWidget *replacement)
{
    // `control` is kept only for comparison, while `replacement` is tracked because it may be
    // deleted before the focus moves.
    m_replacements.append(std::pair<QWidget *, QPointer<QWidget>>(control, replacement));
}

QVBoxLayout *sheetColumn(QDialog *sheet, const QString &title, const QString &body)
{
    frameAsSheet(sheet);
    nameSheet(sheet, title);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet deletes itself on closing, so a caller that keeps a pointer to it needs a
    // QPointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    setBackground(sheet, Brand::cream);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);
    column->addWidget(new TextLabel(title, Theme::TextStyle::headline, Brand::ink));
    if (!body.isEmpty())
        column->addWidget(new TextLabel(body, Theme::TextStyle::body, Brand::muted));
    return column;
}

void clear(QLayout *layout)
{
    // Widgets are deleted at once, not later, so pointers to them are dead when this returns. A
    // nested layout is emptied first and then deleted as the item itself.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}

QVBoxLayout *scrollColumn(QWidget *owner, int margin, int spacing)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    makePageArea(scroll);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    setBackground(page, Brand::cream);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    // Set after the page has its layout, as QScrollArea requires; the scroll area then owns the
    // page.
    scroll->setWidget(page);
    return column;
}

QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // The large factor lets the widget grow to its maximum first. In a row 1000 wide, a maximum of
    // 600 leaves 200 on each side.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

void makePageArea(QAbstractScrollArea *area)
{
    area->setFocusPolicy(Qt::NoFocus);
    ScrollBar::install(area);
}

void makeSeeThrough(QAbstractScrollArea *area)
{
    makePageArea(area);
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    // The viewport is a widget of its own with its own background, so clearing the area alone
    // would not be enough.
    area->viewport()->setAutoFillBackground(false);
}

} // namespace ViewKit

#include "viewkit.moc"
