/*
 * Passes the parent's answers on to the console and remembers which requests are still being
 * answered. The console owns the list of requests; its state changes and this model's own are both
 * reported through changed().
 */
#include "requestsmodel.h"

#include "parentconsole.h"

#include <QPointer>

RequestsModel::RequestsModel(ParentConsole &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{
    connect(&console, &ParentConsole::stateChanged, this, &RequestsModel::changed);
}

QList<qint64> RequestsModel::giveAmounts(qint64 requestedMinutes)
{
    QList<qint64> amounts;
    // Asked for 30, the offers are 15 and 60; asked for 45, all three remain.
    for (const qint64 amount : {15, 30, 60}) {
        if (amount != requestedMinutes)
            amounts.append(amount);
    }
    return amounts;
}

QList<ExtraTimeRequest> RequestsModel::requests() const
{
    return m_console.requests();
}

void RequestsModel::answer(const ExtraTimeRequest &request, bool approve, std::optional<qint64> minutes)
{
    if (m_answering.contains(request.id))
        return;
    m_answering.insert(request.id);
    Q_EMIT changed();
    // The lambda captures nothing: its arguments live in the coroutine's frame, whereas captures
    // would die with the lambda at the end of this statement. The QPointer covers a model
    // destroyed during the wait.
    [](QPointer<RequestsModel> self, QString id, QCoro::Task<> running) -> QCoro::Task<> {
        // The console reports the outcome in its banner and reloads.
        co_await std::move(running);
        if (!self)
            co_return;
        self->m_answering.remove(id);
        Q_EMIT self->changed();
    }(this, request.id, m_console.respond(request, approve, minutes));
}
