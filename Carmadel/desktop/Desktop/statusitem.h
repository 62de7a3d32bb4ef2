#pragma once

#include "statusmenu.h"

#include <QImage>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

// The application's icon in the desktop's tray, with its menu. The icon and
// the menu are drawn from a snapshot read on every refresh and whenever the
// menu is about to open (tray hosts that show the menu in their own process
// may not tell us it opens, so refresh() rebuilds it too). The icon is shown
// whether or not a tray is there yet: Qt docks it whenever one appears.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    using SnapshotSource = std::function<StatusMenuSnapshot()>;

    explicit StatusItem(SnapshotSource snapshot, QObject *parent = nullptr);

    // Redraws the icon, its tooltip and the menu.
    void refresh();
    // Fills the menu anew from the current snapshot.
    void rebuildMenu();

    QMenu *menu() { return &m_menu; }
    QString toolTip() const;

    // The icon of `side` pixels for a look.
    static QImage renderIcon(const StatusIconLook &look, int side);

Q_SIGNALS:
    void actionTriggered(StatusAction action);
    // The menu opened (true) or closed (false).
    void menuOpenChanged(bool open);

private:
    SnapshotSource m_snapshot;
    QMenu m_menu;
    QSystemTrayIcon m_tray;
    QString m_toolTip;
};
