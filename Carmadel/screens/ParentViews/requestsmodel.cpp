/*
 * Mirrors the console's pending requests as list rows and sends the parent's answers back through
 * the console. The rows are replaced as a whole on every state change, while the ids of requests
 * being answered live apart from them in m_answering, so the mark survives a replacement. answer()
 * adds the id before it calls the console and takes it out once the call has finished.
 */
#include "requestsmodel.h"

#include "Ports/parentconsole.h"

#include "UI/screentext.h"

#include <QPointer>

RequestsModel::RequestsModel(ParentConsole &console, QObject *parent)
    : RecordListModel(parent)
    , m_console(console)
{
    replace(console.requests());
    connect(&console, &ParentConsole::stateChanged, this, [this] { replace(m_console.requests()); });
}

QList<qint64> RequestsModel::giveAmounts(qint64 requestedMinutes)
{
    QList<qint64> gives;
    // A request for 30 leaves 15 and 60; one for 45 matches no amount, so all three stay.
    for (const qint64 amount : amounts) {
        if (amount != requestedMinutes)
            gives.append(amount);
    }
    return gives;
}

QVariant RequestsModel::data(const QModelIndex &index, int role) const
{
    const ExtraTimeRequest *request = recordAt(index);
    if (!request)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ScreenText::text(
            "parent.req_body",
            {{QStringLiteral("a"), request->deviceName}, {QStringLiteral("b"), QString::number(request->minutes)}});
    case minutesRole:
        return request->minutes;
    case answeringRole:
        return answering(request->id);
    default:
        return {};
    }
}

void RequestsModel::rowChanged(const QString &requestId)
{
    for (int row = 0; row < rowCount(); ++row) {
        if (record(row).id == requestId)
            Q_EMIT dataChanged(index(row), index(row), {answeringRole});
    }
}

void RequestsModel::answer(const ExtraTimeRequest &request, bool approve, std::optional<qint64> minutes)
{
    if (m_answering.contains(request.id))
        return;
    m_answering.insert(request.id);
    rowChanged(request.id);
    // Pointer and id are parameters because those are kept in the coroutine's frame; captures
    // would die with the temporary lambda at the first suspension.
    [](QPointer<RequestsModel> self, QString id, QCoro::Task<> running) -> QCoro::Task<> {
        // The console reports the outcome in its banner and reloads.
        co_await std::move(running);
        if (!self)
            co_return;
        self->m_answering.remove(id);
        self->rowChanged(id);
    }(this, request.id, m_console.respond(request, approve, minutes));
}
