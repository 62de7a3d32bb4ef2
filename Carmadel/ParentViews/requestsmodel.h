#pragma once

#include "rules/extratimerequest.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class ParentConsole;

// The requests view's answers: the amounts offered besides the one asked
// for, and the requests whose answer is on its way. A request's buttons stay
// inert until its answer has come back, so a double click never answers
// twice.
class RequestsModel : public QObject
{
    Q_OBJECT

public:
    explicit RequestsModel(ParentConsole &console, QObject *parent = nullptr);

    // 15, 30 and 60 minutes, without the amount asked for.
    static QList<qint64> giveAmounts(qint64 requestedMinutes);

    QList<ExtraTimeRequest> requests() const;
    bool answering(const QString &requestId) const { return m_answering.contains(requestId); }
    // Approves with the minutes asked for when `minutes` is absent.
    void answer(const ExtraTimeRequest &request, bool approve, std::optional<qint64> minutes);

Q_SIGNALS:
    void changed();

private:
    ParentConsole &m_console;
    QSet<QString> m_answering;
};
