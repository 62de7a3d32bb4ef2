#pragma once

#include "parentsection.h"

#include <QAbstractListModel>

#include <optional>

class ParentHomeModel;

// The rows of the parent home's list: the devices under their title (or a
// line saying there are none), then the family's requests and activity under
// theirs. Fed by the home model and updated in place: rows keep their place
// while the family stays the same, so the selection and the scroll position
// stay too.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { title, device, empty, requests, history };
    enum Role {
        kindRole = Qt::UserRole,
        statusRole,       // a device's one-line status
        onlineRole,       // a device is online
        thisComputerRole, // a device is this computer
        countRole,        // the requests waiting
        symbolRole,       // the symbol before a family row
    };

    explicit SidebarModel(ParentHomeModel &home, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The section a row stands for; none for titles and the empty line.
    std::optional<ParentSection> section(int row) const;
    // The row of a section, or -1.
    int row(const ParentSection &section) const;

    // Reads the home model again.
    void refresh();

private:
    struct Row
    {
        Kind kind;
        QString title;
        QString deviceId = {};
        bool operator==(const Row &) const = default;
    };
    QList<Row> rows() const;

    ParentHomeModel &m_home;
    QList<Row> m_rows;
};
