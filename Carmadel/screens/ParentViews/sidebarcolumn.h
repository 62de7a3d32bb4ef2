#pragma once

#include <QListView>
#include <QWidget>

class QScrollArea;

// The parent home's navigation list: it asks for the height of all its rows.
class SidebarList : public QListView
{
    Q_OBJECT

public:
    explicit SidebarList(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The rows were laid out again: the list may need another height.
    void updateGeometries() override;
};

// The sidebar's middle: the navigation list over the settings. The list
// keeps the height of all its rows as long as the settings keep room for a
// row of their own; the settings take the rest and scroll. Only a window too
// short for every row and that one settings row makes the list scroll too.
class SidebarColumn : public QWidget
{
    Q_OBJECT

public:
    // The height the settings keep at least, when they need that much.
    static constexpr int settingsLeast = 56;

    SidebarColumn(SidebarList *list, QWidget *settings, QWidget *parent = nullptr);

    QScrollArea *settingsArea() const { return m_settings; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    SidebarList *m_list;
    QWidget *m_divider;
    QScrollArea *m_settings;
};
