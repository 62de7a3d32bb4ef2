// Commands to the family's devices, run here when aimed at this computer,
// and answers to extra-time requests.

#include "parentcontroller.h"

#include "parentsession.h"

#include "base/clock.h"
#include "server/parentapi.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

#include <algorithm>

namespace {

// Upper case without braces, the form used after the prefixes of both the command id and the
// nonce.
QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// What the banner says of a command sent to `device` while it is in `state`:
// the submit's two answers, then whatever state the history reports.
QString sentNotice(const QString &type, const QString &device, const QString &state)
{
    const QString command = VietLabels::command(type);
    if (state == u"DELIVERED" || state == u"QUEUED")
        return MacText::t(state == u"DELIVERED" ? QStringLiteral("parent.cmd_delivered")
                                                : QStringLiteral("parent.cmd_queued"),
                          {{QStringLiteral("a"), command}, {QStringLiteral("b"), device}});
    return MacText::t(QStringLiteral("parent.cmd_state"),
                      {{QStringLiteral("a"), command},
                       {QStringLiteral("b"), device},
                       {QStringLiteral("c"), VietLabels::commandState(state)}});
}

} // namespace

// Each call draws a new id and a new nonce, so building an envelope twice for the same order makes
// two different commands. The sender is this installation, and the time is in whole seconds.
CommandEnvelope ParentController::envelope(const QString &type, const QString &target, const QJsonObject &payload)
{
    CommandEnvelope envelope;
    envelope.commandId = QStringLiteral("cmd_") + uuidText(m_makeUuid());
    envelope.familyId = m_familyId;
    envelope.senderDeviceId = installId();
    envelope.targetDeviceId = target;
    envelope.type = type;
    envelope.payload = payload;
    envelope.timestamp = m_clock.now().wholeEpochSeconds();
    envelope.nonce = QStringLiteral("nonce_") + uuidText(m_makeUuid());
    return envelope;
}

QCoro::Task<> ParentController::send(QString type, QString deviceId, QJsonObject payload)
{
    // A command for this computer is run directly instead of being sent out through the service.
    if (deviceId == installId()) {
        co_await sendToThisDevice(type, payload);
        co_return;
    }
    // Taken before the first wait: after each one it tells whether the session that sent the
    // command is still the current one, and if not, nothing more is shown or stored.
    const SameSession current(this);
    const CommandEnvelope command = envelope(type, deviceId, payload);
    const ParentRequest request = ParentApi::submitCommand(command);
    SentCommand sent{command.commandId, type, deviceId, {}, {}};
    try {
        const QJsonObject reply = co_await call(request);
        if (!current)
            co_return;
        // Any reply state other than DELIVERED, or none at all, is shown as queued.
        const bool delivered = reply.value(QStringLiteral("state")) == QJsonValue(QStringLiteral("DELIVERED"));
        sent.state = delivered ? QStringLiteral("DELIVERED") : QStringLiteral("QUEUED");
        sent.notice = sentNotice(type, deviceName(deviceId), sent.state);
    } catch (const APIError &error) {
        if (current)
            setBanner(
                MacText::t(QStringLiteral("parent.cmd_failed"), {{QStringLiteral("a"), error.errorDescription()}}));
        co_return;
    }
    // The banner and the remembered notice hold the same text, which is how followSentCommand()
    // later recognises that its message is still showing. Both are set before the reload, which
    // may wait.
    setBanner(sent.notice);
    m_sentCommand = std::move(sent);
    co_await reloadAll();
}

// Keeps the banner of the last sent command in step with the history, for as long as that banner
// is still the one on the screen.
void ParentController::followSentCommand()
{
    if (!m_sentCommand)
        return;
    // Another message has taken the banner's place. Following ends for good, so that a late change
    // of state does not overwrite it.
    if (m_banner != m_sentCommand->notice) {
        m_sentCommand.reset();
        return;
    }
    const auto item = std::find_if(m_history.cbegin(), m_history.cend(),
                                   [this](const CommandHistoryItem &entry) { return entry.id == m_sentCommand->id; });
    // The history does not list the command yet, or has no news of it: the command stays
    // remembered for the next call.
    if (item == m_history.cend() || item->state == m_sentCommand->state)
        return;
    m_sentCommand->state = item->state;
    // The notice is renewed together with the banner; otherwise the next call would see a
    // difference and stop following. A command going from QUEUED to DELIVERED thus changes the
    // banner once and is still followed.
    m_sentCommand->notice = sentNotice(m_sentCommand->type, deviceName(m_sentCommand->deviceId), item->state);
    setBanner(m_sentCommand->notice);
}

QCoro::Task<> ParentController::sendToThisDevice(QString type, QJsonObject payload)
{
    if (!managedHere() || !localExecutor) {
        setBanner(MacText::t(QStringLiteral("self.not_managed")));
        co_return;
    }
    // The command runs here whatever happens to the session; its record and
    // report belong to the session that sent it.
    const SameSession current(this);
    const ChildSide::CommandResult result = co_await localExecutor(type, payload);
    if (!current)
        co_return;
    const QString banner = co_await recordLocalCommand(type, payload, result);
    // Recording waits for the service too, so the session may have changed since the check above.
    if (!current)
        co_return;
    setBanner(banner);
    co_await reloadAll();
}

QCoro::Task<QString> ParentController::recordLocalCommand(QString type, QJsonObject payload,
                                                          ChildSide::CommandResult result)
{
    // Any result state other than APPLIED is reported as a failure.
    const bool applied = result.state == u"APPLIED";
    const QString message = MacText::t(applied ? QStringLiteral("self.applied") : QStringLiteral("self.failed"),
                                       {{QStringLiteral("cmd"), VietLabels::command(type)}});
    // With nobody signed in the history cannot be written, but the person still learns how the
    // command ended.
    if (!m_session->hasSession())
        co_return QString(message);
    // The record is a submitted command with an id of its own that also carries the result reached
    // here.
    CommandEnvelope record = envelope(type, installId(), payload);
    record.localResult = CommandEnvelope::LocalResult{result.state, result.detail};
    try {
        co_await call(ParentApi::submitCommand(record));
        co_return QString(message);
    } catch (const APIError &error) {
        // This refusal decides the message even when the command was applied.
        if (error.code == u"THIS_DEVICE_NOT_MANAGED")
            co_return MacText::t(QStringLiteral("self.not_managed"));
        // The command ran; only its history entry is missing.
        if (applied && (error.status == 0 || error.status == 401 || error.status >= 500))
            co_return MacText::t(QStringLiteral("self.history_offline"));
    }
    // Other errors leave the message about the command itself. With status 503 an applied command
    // gets the history notice above, while a failed one still reads as failed; with status 400
    // both keep their own message.
    co_return QString(message);
}

// The banner names the minutes the parent chose, or else those asked for: a request for 30
// approved with 15 shows 15, and without a choice shows 30. The service gets the choice as it was
// given, even when empty.
QCoro::Task<> ParentController::respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes)
{
    // gcc 12 cannot take a braced argument list inside a co_await expression.
    QString success = approve ? MacText::t(QStringLiteral("parent.req_approved"),
                                           {{QStringLiteral("a"), request.deviceName},
                                            {QStringLiteral("b"), QString::number(minutes.value_or(request.minutes))}})
                              : MacText::t(QStringLiteral("parent.req_denied"));
    co_await callAndReport(ParentApi::respond(request.id, approve, minutes), std::move(success));
}

// The end itself no longer counts: authorised at an elapsed time of 100 for 60 s, it holds at 159
// and not at 160. Nothing set means not authorised.
bool ParentController::selfAuthorized() const
{
    return m_selfAuthorizedUntil && m_clock.elapsed() < *m_selfAuthorizedUntil;
}

// A new call replaces the earlier end rather than extending it, so a shorter time can also cut it
// short.
void ParentController::authorizeSelf(double seconds)
{
    m_selfAuthorizedUntil = m_clock.elapsed() + seconds;
}

// The grant is stamped with m_now, the same value extraAddedRecently() compares with, so its age
// grows only as m_now is moved on. Granted at 1000, it is recent at 1599 and no longer at 1600.
void ParentController::noteExtraAdded(const QString &deviceId)
{
    m_extraAdds.remember(deviceId, m_now);
}

bool ParentController::extraAddedRecently(const QString &deviceId) const
{
    return m_extraAdds.recentlyAdded(deviceId, m_now);
}
