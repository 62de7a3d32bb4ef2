/*
 * Lays the home model's devices and two fixed family entries out as one flat list, and translates
 * between rows and sections. The stored rows hold just kind, title and device id; status, online
 * state and request count are read from the home model each time data() is asked. Nothing here
 * connects to the home model, so its changes show in the view after a call to refresh().
 */
#include "sidebarmodel.h"

#include "UI/screentext.h"
#include "parenthomemodel.h"
#include "texts/mactext.h"

using ScreenText::text;

// rows() reads m_home, so m_home has to be declared before m_rows in the class: members are
// initialised in that order.
SidebarModel::SidebarModel(ParentHomeModel &home, QObject *parent)
    : QAbstractListModel(parent)
    , m_home(home)
    , m_rows(rows())
{
}

// Two devices give six rows: title, two devices, title, requests, history. No device and one
// device both give five, because the empty line takes the device's place.
QList<SidebarModel::Row> SidebarModel::rows() const
{
    QList<Row> result{{Kind::title, text("home.devices")}};
    const QList<FamilyDevice> devices = m_home.devices();
    for (const FamilyDevice &device : devices)
        result.append({Kind::device, device.name, device.id});
    if (devices.isEmpty())
        result.append({Kind::empty, text("home.no_devices")});
    result.append({Kind::title, text("home.family")});
    result.append({Kind::requests, text("home.requests")});
    result.append({Kind::history, text("home.history")});
    return result;
}

void SidebarModel::refresh()
{
    const QList<Row> fresh = rows();
    // Only another number of rows needs a reset, which costs the view its selection. With an equal
    // number the rows are exchanged in place, also when the first device replaces the empty line.
    if (fresh.size() != m_rows.size()) {
        beginResetModel();
        m_rows = fresh;
        endResetModel();
        return;
    }
    m_rows = fresh;
    // Sent even when the stored rows are equal, since status, online state and count aren't part
    // of them. Naming no roles tells the view that all of them may have changed.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case kindRole:
        return int(row.kind);
    case symbolRole:
        if (row.kind == Kind::requests)
            return QStringLiteral("hand.raised");
        if (row.kind == Kind::history)
            return QStringLiteral("clock.arrow.circlepath");
        return {};
    case countRole:
        // 0 for the other kinds, which the delegate takes as no pill.
        return row.kind == Kind::requests ? m_home.requestCount() : 0;
    case Qt::AccessibleDescriptionRole:
        // What the badge shows, said: the requests waiting.
        if (row.kind == Kind::requests) {
            const int count = m_home.requestCount();
            return count > 0 ? MacText::count(QStringLiteral("menu.pending_requests"), count)
                             : ScreenText::text("requests.none");
        }
        break;
    default:
        break;
    }
    // From here on the answers need the device itself. A device's description also arrives here,
    // through the break above.
    if (row.kind != Kind::device)
        return {};
    // Found by id in the home model's present list. A device that has left it since the last
    // refresh() yields empty data until the row goes too.
    for (const FamilyDevice &device : m_home.devices()) {
        if (device.id != row.deviceId)
            continue;
        switch (role) {
        case statusRole:
            return ParentHomeModel::shortStatus(device);
        case onlineRole:
            return device.liveOnline;
        case thisComputerRole:
            return m_home.isThisComputer(device);
        case Qt::AccessibleDescriptionRole: {
            // What the row draws beside the name, said: the online dot (an
            // offline status says so itself), the status and this
            // computer's tag.
            QStringList said;
            if (device.liveOnline)
                said.append(ScreenText::text("device.online"));
            said.append(ParentHomeModel::shortStatus(device));
            if (m_home.isThisComputer(device))
                said.append(ScreenText::text("device.this_tag"));
            return said.join(QStringLiteral(", "));
        }
        default:
            return {};
        }
    }
    return {};
}

// Without flags a title or the empty line can't be clicked or selected, and the arrow keys pass
// over it.
Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    switch (m_rows[index.row()].kind) {
    case Kind::title:
    case Kind::empty:
        return Qt::NoItemFlags;
    case Kind::device:
    case Kind::requests:
    case Kind::history:
        break;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

std::optional<ParentSection> SidebarModel::section(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    switch (m_rows[row].kind) {
    case Kind::device:
        return ParentSection::device(m_rows[row].deviceId);
    case Kind::requests:
        return ParentSection::requests();
    case Kind::history:
        return ParentSection::history();
    case Kind::title:
    case Kind::empty:
        break;
    }
    return std::nullopt;
}

// Asks section() for each row, so the two directions can't disagree. Titles and the empty line
// give an empty optional, which equals no section. `this->` is needed because the parameter hides
// the method.
int SidebarModel::row(const ParentSection &section) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (this->section(i) == section)
            return i;
    }
    return -1;
}
