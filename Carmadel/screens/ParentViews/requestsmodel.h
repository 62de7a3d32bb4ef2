#pragma once

#include "UI/recordlistmodel.h"

#include "rules/extratimerequest.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class ParentConsole;

// The children's pending requests for more time, in the console's order, and
// their answers: the amounts offered besides the one asked for, and the
// requests whose answer is on its way. A request's buttons stay inert until
// its answer has come back, so a double click never answers twice.
class RequestsModel : public RecordListModel<ExtraTimeRequest>
{
    Q_OBJECT

public:
    enum Role {
        minutesRole = Qt::UserRole, // the minutes asked for
        answeringRole,              // the answer is on its way
    };
    // The amounts a parent may give, in the order offered.
    static constexpr qint64 amounts[] = {15, 30, 60};

    explicit RequestsModel(ParentConsole &console, QObject *parent = nullptr);

    // 15, 30 and 60 minutes, without the amount asked for.
    static QList<qint64> giveAmounts(qint64 requestedMinutes);

    // The display role is the request's question to the parent.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    bool answering(const QString &requestId) const { return m_answering.contains(requestId); }
    // Approves with the minutes asked for when `minutes` is absent.
    void answer(const ExtraTimeRequest &request, bool approve, std::optional<qint64> minutes);

private:
    // Tells the views that the rows of `requestId` changed.
    void rowChanged(const QString &requestId);

    ParentConsole &m_console;
    QSet<QString> m_answering;
};
