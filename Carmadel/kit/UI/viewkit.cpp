#include "viewkit.h"

#include "brand.h"
#include "cmicon.h"
#include "iconbutton.h"
#include "linkbutton.h"
#include "textlabel.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>

namespace ViewKit {

void setColor(QWidget *widget, const QColor &color)
{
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
    const qreal ratio = button->devicePixelRatioF();
    QPixmap pixmap(QSize(qRound(size * ratio), qRound(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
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
    widget->setAutoFillBackground(true);
}

namespace {

// Fits the window's height once a changed layout has settled: new children
// are shown and laid out only after the change returns to the event loop.
class HeightFitter : public QObject
{
public:
    explicit HeightFitter(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(this, &HeightFitter::fit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void fit()
    {
        m_queued = false;
        QLayout *layout = m_window->layout();
        if (!layout)
            return;
        layout->activate();
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_window->width())
                                                       : layout->totalSizeHint().height();
        const int fitted = qMax(height, layout->totalMinimumSize().height());
        if (fitted != m_window->height())
            m_window->resize(m_window->width(), fitted);
    }

    QWidget *m_window;
    bool m_queued = false;
};

} // namespace

void keepHeightFitted(QWidget *window)
{
    new HeightFitter(window);
}

namespace {

class ReturnPresser : public QObject
{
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
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (m_button && m_button->isVisible() && m_button->isEnabled() && !key->isAutoRepeat())
            m_button->click();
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

QVBoxLayout *sheetColumn(QDialog *sheet, const QString &title, const QString &body)
{
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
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
    passFocusToPage(scroll);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    setBackground(page, Brand::cream);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    scroll->setWidget(page);
    return column;
}

QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

void passFocusToPage(QAbstractScrollArea *area)
{
    area->setFocusPolicy(Qt::NoFocus);
}

void makeSeeThrough(QAbstractScrollArea *area)
{
    passFocusToPage(area);
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

} // namespace ViewKit
