/*
 * Divides a column between a navigation list and a scrolling settings area, with a line between
 * them. SidebarList reports the sum of its row heights as its size hint, and
 * SidebarColumn::place() grants it that much as far as the settings' least height allows. The
 * column has no layout, so place() sets all three geometries by hand, and it runs again after a
 * resize, a change of the rows or a layout request. The list needs its model before the column is
 * built, because the constructor connects to it.
 */
#include "sidebarcolumn.h"

#include "UI/brand.h"
#include "UI/viewkit.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>

SidebarList::SidebarList(QWidget *parent)
    : QListView(parent)
{
    // Maximum makes the size hint the upper limit: a layout may give the list less height, but no
    // more.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Rows may need another height at another width (this computer's tag
    // moves under its name).
    setResizeMode(QListView::Adjust);
}

// Adds the frame's top and bottom to the rows; without a model the frame is all that counts. The
// row heights are measured at the list's present width, so the hint is right only once that width
// is set.
QSize SidebarList::sizeHint() const
{
    int height = 2 * frameWidth();
    if (model()) {
        for (int row = 0; row < model()->rowCount(rootIndex()); ++row)
            height += sizeHintForRow(row);
    }
    return {QListView::sizeHint().width(), height};
}

// The new hint has to be announced. In a parent without a layout, updateGeometry() posts a
// LayoutRequest, which SidebarColumn::event() answers with place().
void SidebarList::updateGeometries()
{
    QListView::updateGeometries();
    updateGeometry();
}

QSize SidebarList::minimumSizeHint() const
{
    // The column decides how much of the list a short window shows.
    return {QListView::minimumSizeHint().width(), 0};
}

SidebarColumn::SidebarColumn(SidebarList *list, QWidget *settings, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
    , m_settings(new QScrollArea)
{
    m_list->setParent(this);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ViewKit::setColor(line, Brand::line);
    m_divider = line;
    m_settings->setParent(this);
    ViewKit::makeSeeThrough(m_settings);
    m_settings->setWidgetResizable(true);
    m_settings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settings->setAutoFillBackground(false);
    m_settings->setWidget(settings);
    // New rows, or rows of another height, change the list's share.
    const auto remeasure = [this] {
        updateGeometry();
        place();
    };
    const QAbstractItemModel *rows = m_list->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, remeasure);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, remeasure);
    connect(rows, &QAbstractItemModel::modelReset, this, remeasure);
    connect(rows, &QAbstractItemModel::dataChanged, this, remeasure);
}

QSize SidebarColumn::sizeHint() const
{
    const QSize list = m_list->sizeHint();
    const QSize settings = m_settings->widget()->sizeHint();
    return {qMax(list.width(), settings.width()), list.height() + m_divider->sizeHint().height() + settings.height()};
}

QSize SidebarColumn::minimumSizeHint() const
{
    const QSize settings = m_settings->widget()->minimumSizeHint();
    return {settings.width(), m_divider->sizeHint().height() + qMin(settingsLeast, settings.height())};
}

void SidebarColumn::place()
{
    // The rows' heights follow the list's width.
    m_list->setGeometry(0, 0, width(), m_list->height());
    const int divider = m_divider->sizeHint().height();
    const int settingsWanted = m_settings->widget()->sizeHint().height();
    const int floor = qMin(settingsLeast, settingsWanted);
    const int listHeight = qBound(0, m_list->sizeHint().height(), height() - divider - floor);
    m_list->setGeometry(0, 0, width(), listHeight);
    m_divider->setGeometry(0, listHeight, width(), divider);
    m_settings->setGeometry(0, listHeight + divider, width(), height() - listHeight - divider);
}

void SidebarColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool SidebarColumn::event(QEvent *event)
{
    // The settings changed what they need (a language's longer words).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}
